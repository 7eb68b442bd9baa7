#include "PacketCache.h"

#include "MailboxKey.h"

#include <utility>

void PacketCache::RememberPacket(const QString& temp, const OutboxPacket::Manifest& manifest)
{
    const QString key = MailboxKey(temp);
    const QMutexLocker locker(&m_packetsLock);
    if (!manifest.built) {
        m_packets.remove(key);
        return;
    }
    // A packet handed out again stays the one remembered, so a delivery under way still knows it.
    const std::shared_ptr<const OutboxPacket::Manifest> known = m_packets.value(key);
    if (!known || !(*known == manifest))
        m_packets.insert(key, std::make_shared<const OutboxPacket::Manifest>(manifest));
}

std::shared_ptr<const OutboxPacket::Manifest> PacketCache::PacketContent(const QString& temp) const
{
    const QMutexLocker locker(&m_packetsLock);
    return m_packets.value(MailboxKey(temp));
}

void PacketCache::ForgetPacket(const QString& temp,
                               const std::shared_ptr<const OutboxPacket::Manifest>& content)
{
    const QString key = MailboxKey(temp);
    const QMutexLocker locker(&m_packetsLock);
    if (m_packets.value(key) == content)
        m_packets.remove(key);
}

void PacketCache::NoteInterrupted(const QString& temp, std::shared_ptr<const OutboxPacket::Manifest> content)
{
    m_interrupted.insert(MailboxKey(temp), std::move(content));
}

std::shared_ptr<const OutboxPacket::Manifest> PacketCache::TakeInterrupted(const QString& temp)
{
    return m_interrupted.take(MailboxKey(temp));
}

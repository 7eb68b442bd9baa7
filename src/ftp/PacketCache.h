#pragma once

#include "OutboxPacket.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

// The content of the packets built in each temp folder, and of the last interrupted download of
// each, so a burst of logins builds once and a resumed download is known to continue the same
// packet.
class PacketCache final
{
public:
    // Remembered and forgotten on the UI thread, read on any (a login's job asks whether the
    // packet there is still current).
    void RememberPacket(const QString& temp, const OutboxPacket::Manifest& manifest);
    std::shared_ptr<const OutboxPacket::Manifest> PacketContent(const QString& temp) const;
    // Forgets what is remembered for temp when it is still content: a later build stays.
    void ForgetPacket(const QString& temp, const std::shared_ptr<const OutboxPacket::Manifest>& content);

    // What the last interrupted download of a temp folder's pktPC.zip held; UI thread only.
    void NoteInterrupted(const QString& temp, std::shared_ptr<const OutboxPacket::Manifest> content);
    std::shared_ptr<const OutboxPacket::Manifest> TakeInterrupted(const QString& temp);

private:
    mutable QMutex m_packetsLock;
    QHash<QString, std::shared_ptr<const OutboxPacket::Manifest>> m_packets;
    QHash<QString, std::shared_ptr<const OutboxPacket::Manifest>> m_interrupted;
};

#include "FtpWork.h"

#include "host/HostContext.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace {
// Mailbox paths are compared without regard to letter case, as the folders are resolved.
QString MailboxKey(const QString& path)
{
    return path.toLower();
}
} // namespace

FtpWork::FtpWork(HostContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_connections(context)
{
    // Packet work is disk and compression bound; a few threads keep many devices moving.
    m_pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    m_pool.setObjectName(QStringLiteral("FtpWorkPool"));
}

FtpWork::~FtpWork()
{
    m_pool.waitForDone();
}

LogFn FtpWork::WorkerLog()
{
    return [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { m_context.LogLine(line); }, Qt::QueuedConnection);
    };
}

void FtpWork::RememberPacket(const QString& temp, const OutboxPacket::Manifest& manifest)
{
    if (manifest.built)
        m_packets.insert(MailboxKey(temp), std::make_shared<const OutboxPacket::Manifest>(manifest));
    else
        m_packets.remove(MailboxKey(temp));
}

std::shared_ptr<const OutboxPacket::Manifest> FtpWork::PacketContent(const QString& temp) const
{
    return m_packets.value(MailboxKey(temp));
}

void FtpWork::ForgetPacket(const QString& temp, const std::shared_ptr<const OutboxPacket::Manifest>& content)
{
    const QString key = MailboxKey(temp);
    if (m_packets.value(key) == content)
        m_packets.remove(key);
}

void FtpWork::NoteDelivery(const ftpd::FtpUser* session, const OutboxPacket::Delivery& delivery)
{
    m_sessions[session].delivery = delivery;
}

std::optional<OutboxPacket::Delivery> FtpWork::TakeDelivery(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    return found == m_sessions.end() ? std::nullopt : std::exchange(found->delivery, std::nullopt);
}

void FtpWork::ForgetSession(const ftpd::FtpUser* session)
{
    TakeReceiving(session);
    m_sessions.remove(session);
}

void FtpWork::NoteRestart(const ftpd::FtpUser* session, bool pastStart)
{
    m_sessions[session].restart = pastStart;
}

bool FtpWork::TakeRestart(const ftpd::FtpUser* session)
{
    // Runs on every reply: a session that never sent REST gets no entry.
    const auto found = m_sessions.find(session);
    return found != m_sessions.end() && std::exchange(found->restart, false);
}

void FtpWork::NoteInterrupted(const QString& temp, std::shared_ptr<const OutboxPacket::Manifest> content)
{
    m_interrupted.insert(MailboxKey(temp), std::move(content));
}

std::shared_ptr<const OutboxPacket::Manifest> FtpWork::TakeInterrupted(const QString& temp)
{
    return m_interrupted.take(MailboxKey(temp));
}

void FtpWork::NoteReceiving(const ftpd::FtpUser* session, const QString& path)
{
    TakeReceiving(session); // a session receives one file at a time
    const QString key = MailboxKey(path);
    m_sessions[session].receiving = key;
    const QMutexLocker locker(&m_receivingLock);
    ++m_receiving[key];
}

std::shared_ptr<void> FtpWork::TakeReceiving(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    const QString key = found == m_sessions.end() ? QString() : std::exchange(found->receiving, QString());
    if (key.isEmpty())
        return nullptr;
    return std::shared_ptr<void>(nullptr, [this, key](void*) {
        const QMutexLocker locker(&m_receivingLock);
        if (--m_receiving[key] <= 0)
            m_receiving.remove(key);
    });
}

bool FtpWork::IsReceiving(const QString& path) const
{
    const QMutexLocker locker(&m_receivingLock);
    return m_receiving.contains(MailboxKey(path));
}

void FtpWork::LogFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        m_context.LogLine(QStringLiteral("Errore FTP: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        m_context.LogLine(QStringLiteral("Errore FTP imprevisto"));
    }
}

std::shared_ptr<QMutex> FtpWork::MailboxLock(const QString& mailbox)
{
    const QString key = MailboxKey(mailbox);
    std::shared_ptr<QMutex> lock = m_locks.value(key).lock();
    if (!lock) {
        lock = std::make_shared<QMutex>();
        m_locks.insert(key, lock);
    }
    return lock;
}

#include "FtpWork.h"

#include "ftpd/Deferral.h"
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
    // Password checks are CPU bound and short; they get threads of their own.
    m_passwordPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    m_passwordPool.setObjectName(QStringLiteral("FtpPasswordPool"));
}

FtpWork::~FtpWork()
{
    m_pool.waitForDone();
    m_passwordPool.waitForDone();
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

std::shared_ptr<const OutboxPacket::Manifest> FtpWork::PacketContent(const QString& temp) const
{
    const QMutexLocker locker(&m_packetsLock);
    return m_packets.value(MailboxKey(temp));
}

void FtpWork::ForgetPacket(const QString& temp, const std::shared_ptr<const OutboxPacket::Manifest>& content)
{
    const QString key = MailboxKey(temp);
    const QMutexLocker locker(&m_packetsLock);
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

FtpWork::Refusal FtpWork::TakeRefusedConfirmation(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    return found == m_sessions.end() ? Refusal::None : std::exchange(found->refusal, Refusal::None);
}

void FtpWork::NoteInterrupted(const QString& temp, std::shared_ptr<const OutboxPacket::Manifest> content)
{
    m_interrupted.insert(MailboxKey(temp), std::move(content));
}

std::shared_ptr<const OutboxPacket::Manifest> FtpWork::TakeInterrupted(const QString& temp)
{
    return m_interrupted.take(MailboxKey(temp));
}

void FtpWork::NoteReceiving(const ftpd::FtpUser* session, const QString& path, const QString& name)
{
    TakeReceiving(session); // a session receives one file at a time
    const QString key = MailboxKey(path);
    m_sessions[session].receiving = key;
    const QMutexLocker locker(&m_receiving->lock);
    ReceivingMark& mark = m_receiving->byKey[key];
    ++mark.count;
    mark.name = name;
}

std::shared_ptr<void> FtpWork::TakeReceiving(const ftpd::FtpUser* session)
{
    const auto found = m_sessions.find(session);
    const QString key = found == m_sessions.end() ? QString() : std::exchange(found->receiving, QString());
    if (key.isEmpty())
        return nullptr;
    return std::shared_ptr<void>(nullptr, [marks = m_receiving, key](void*) {
        const QMutexLocker locker(&marks->lock);
        if (--marks->byKey[key].count <= 0)
            marks->byKey.remove(key);
    });
}

QString FtpWork::ReceivingName(const QString& path) const
{
    const QMutexLocker locker(&m_receiving->lock);
    return m_receiving->byKey.value(MailboxKey(path)).name;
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

bool FtpWork::SessionLives(const ftpd::Deferral& session)
{
    return session.User() != nullptr;
}

void FtpWork::Enqueue(const QString& mailbox, std::function<void()> start, std::function<bool()> wanted)
{
    // Work of no mailbox waits for nothing (and nothing waits for it).
    if (mailbox.isEmpty()) {
        if (!wanted || wanted())
            start();
        return;
    }
    MailboxQueue& queue = m_queues[MailboxKey(mailbox)];
    queue.waiting.push_back({std::move(start), std::move(wanted)});
    if (!queue.running)
        JobEnded(mailbox);
}

void FtpWork::JobEnded(const QString& mailbox)
{
    const QString key = MailboxKey(mailbox);
    const auto found = m_queues.find(key);
    if (found == m_queues.end())
        return;
    found->running = false;
    while (!found->waiting.empty()) {
        QueuedJob next = std::move(found->waiting.front());
        found->waiting.pop_front();
        if (next.wanted && !next.wanted())
            continue;
        found->running = true;
        next.start();
        return;
    }
    m_queues.erase(found);
}

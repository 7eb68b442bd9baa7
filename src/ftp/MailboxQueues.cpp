#include "MailboxQueues.h"

#include "MailboxKey.h"

#include "ftpd/Deferral.h"

#include <QThread>

#include <algorithm>
#include <utility>

MailboxQueues::MailboxQueues(GuardLog log, QObject* parent) : QObject(parent), m_log(std::move(log))
{
    // Packet work is disk and compression bound; a few threads keep many devices moving.
    m_pool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    m_pool.setObjectName(QStringLiteral("FtpMailboxPool"));
}

MailboxQueues::~MailboxQueues()
{
    m_pool.waitForDone();
}

LogFn MailboxQueues::WorkerLog()
{
    return [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { m_log(line); }, Qt::QueuedConnection);
    };
}

bool MailboxQueues::SessionLives(const ftpd::Deferral& session)
{
    return session.User() != nullptr;
}

void MailboxQueues::Enqueue(const QString& mailbox, std::function<void()> start, std::function<bool()> wanted)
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

void MailboxQueues::JobEnded(const QString& mailbox)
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

#pragma once

#include "OutboxPacket.h"
#include "WorkerJob.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>

namespace ftpd {
class Deferral;
}

// The worker threads that build and unpack packets away from the UI thread, one queue per
// mailbox so the jobs of one agent run in order. A job waiting for its turn holds no thread, so
// one agent's burst never keeps others waiting. Lives on the UI thread.
class MailboxQueues final : public QObject
{
    Q_OBJECT
public:
    // log: where failures of the completions go, and what WorkerLog passes on.
    explicit MailboxQueues(GuardLog log, QObject* parent = nullptr);
    // Waits for the jobs running; the completions not yet run are dropped.
    ~MailboxQueues() override;

    // A log function for worker threads: lines reach the log on the UI thread, in order.
    LogFn WorkerLog();

    // Runs job on a worker thread, then done on the UI thread with the job's value or its failure.
    // The jobs of one mailbox run one after another, in the order given. Nothing thrown escapes.
    template <typename Job, typename Done> void Run(const QString& mailbox, Job job, Done done)
    {
        Enqueue(mailbox, Starter(mailbox, std::move(job), std::move(done)), {});
    }

    // As Run, for work only its session needs (a login's packets): dropped, done not called,
    // when the session has ended before the job's turn comes. A job already started finishes.
    template <typename Job, typename Done>
    void RunForSession(const QString& mailbox, std::shared_ptr<ftpd::Deferral> session, Job job, Done done)
    {
        Enqueue(mailbox, Starter(mailbox, std::move(job), std::move(done)),
                [session = std::move(session)] { return SessionLives(*session); });
    }

private:
    // Starts a job; its end lets the mailbox's next one start.
    template <typename Job, typename Done>
    std::function<void()> Starter(const QString& mailbox, Job job, Done done)
    {
        return [this, mailbox, job = std::move(job), done = std::move(done)] {
            StartWorkerJob(m_pool, this, m_log, job, done, [this, mailbox] { JobEnded(mailbox); });
        };
    }
    static bool SessionLives(const ftpd::Deferral& session);
    // wanted (when given) is asked when the job's turn comes; false drops it.
    void Enqueue(const QString& mailbox, std::function<void()> start, std::function<bool()> wanted);
    void JobEnded(const QString& mailbox);

    GuardLog m_log;
    QThreadPool m_pool;
    struct QueuedJob
    {
        std::function<void()> start;
        std::function<bool()> wanted;
    };
    struct MailboxQueue
    {
        bool running = false;
        std::deque<QueuedJob> waiting;
    };
    QHash<QString, MailboxQueue> m_queues; // by mailbox key; only mailboxes with work
};

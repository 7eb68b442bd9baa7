#pragma once

#include "WorkerJob.h"

#include <QObject>
#include <QThreadPool>

// The password checks of logins: threads of their own, so a check never waits behind packet
// work. Lives on the UI thread.
class PasswordChecks final : public QObject
{
    Q_OBJECT
public:
    // log: where failures of the completions go.
    explicit PasswordChecks(GuardLog log, QObject* parent = nullptr);
    // Waits for the checks running; the completions not yet run are dropped.
    ~PasswordChecks() override;

    // Runs job on a worker thread, then done on the UI thread with its value or its failure.
    template <typename Job, typename Done> void CheckPassword(Job job, Done done)
    {
        StartWorkerJob(m_pool, this, m_log, std::move(job), std::move(done));
    }

private:
    GuardLog m_log;
    QThreadPool m_pool;
};

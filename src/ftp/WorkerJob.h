#pragma once

#include "FtpGuard.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// A job's value, or why it failed.
template <typename T> struct JobOutcome
{
    T value{};
    QString error; // empty when the job succeeded
};

// Runs job on pool, then done on receiver's thread with the job's value or its failure, then
// ended (when given). Nothing thrown escapes: a failure of done is logged to log.
template <typename Job, typename Done>
void StartWorkerJob(QThreadPool& pool, QObject* receiver, const GuardLog& log, Job job, Done done,
                    std::function<void()> ended = {})
{
    using T = std::invoke_result_t<Job>;
    QtConcurrent::run(&pool, [job = std::move(job)]() mutable -> JobOutcome<T> {
        try {
            return {job(), QString()};
        } catch (...) {
            const QString reason = FailureReason(std::current_exception());
            return {T{}, reason.isEmpty() ? QStringLiteral("errore imprevisto") : reason};
        }
    }).then(receiver, [log, done = std::move(done), ended = std::move(ended)](JobOutcome<T> outcome) mutable {
        RunFtpGuarded(log, [&] { done(outcome); });
        if (ended)
            ended();
    });
}

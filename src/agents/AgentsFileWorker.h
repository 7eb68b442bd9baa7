#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <type_traits>
#include <utility>

// A thread of its own with a connection of its own to Users.mdb, for the work on the file that
// may wait for another program's lock (each statement waits up to five seconds): reading the
// agents again and storing the history. Nothing on the thread that serves the devices waits
// for it. Jobs run one after another in the order given; each one's result reaches its done
// function on the thread that made this object. Destroying the object runs what was given,
// drops the results not yet delivered, and closes the connection.
class AgentsFileWorker final : public QObject
{
    Q_OBJECT
public:
    explicit AgentsFileWorker(QObject* parent = nullptr);
    ~AgentsFileWorker() override;
    AgentsFileWorker(const AgentsFileWorker&) = delete;
    AgentsFileWorker& operator=(const AgentsFileWorker&) = delete;

    // The file the jobs given from now on work on (empty: none; they get a closed connection).
    void SetFile(const QString& path);

    // job(QSqlDatabase) runs on the worker thread; done(result) afterwards on this object's thread.
    template <typename Job, typename Done> void Run(Job job, Done done)
    {
        using T = std::invoke_result_t<Job, QSqlDatabase>;
        QMetaObject::invokeMethod(
            &m_onThread,
            [this, job = std::move(job), done = std::move(done)]() mutable {
                T result = job(Connection());
                QMetaObject::invokeMethod(
                    this, [done = std::move(done), result = std::move(result)]() mutable { done(result); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    // Waits until every job given so far has run and delivered its result.
    void Wait();

private:
    QSqlDatabase Connection();
    void CloseConnection();

    QThread m_thread;
    QObject m_onThread; // lives on m_thread
    // Worker thread only.
    QString m_connectionName;
    QString m_path;
};

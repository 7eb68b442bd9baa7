#pragma once

#include "agents/AgentRecord.h"
#include "agents/AgentsFileStamp.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class AgentsFileWorker;

// The agents of table Users held in memory for the logins, so a device is never answered late
// because another program holds Users.mdb. The copy follows the file: when the file's stamp
// shows a change (by the grid, the office program or anyone), it is read again on the file's
// worker thread, and a login waits a moment for that reading; when the file cannot be read in
// that moment, the login is answered from the copy, marked as not current. UI thread only.
class AgentDirectory final : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        std::optional<AgentRecord> agent;
        // False when the copy may not be what the file holds (the file changed and could not be
        // read again in time): a missing agent or a wrong password is then no proof.
        bool current = true;
        QString problem; // why the file could not be read, when known
    };
    using AnswerFn = std::function<void(const Answer&)>;

    // How long a login waits for the file to be read again.
    static constexpr int WaitMs = 100;

    explicit AgentDirectory(AgentsFileWorker& worker, QObject* parent = nullptr);

    // Reads the agents of the file at path through db, on this thread (when the file is opened,
    // after a change made through db). False when they cannot be read: the copy stays as it was
    // and is read again on the worker thread when next asked for.
    bool Load(const QString& path, const QSqlDatabase& db);
    void Clear();

    // The agent whose code equals code without regard to letter case (the exact spelling wins),
    // from the copy as it stands.
    std::optional<AgentRecord> Find(const QString& code) const;
    // How many agents there are, in the copy.
    int Count() const { return int(m_records.size()); }
    // As Find, once the copy is known to be what the file holds or WaitMs has passed; answer may
    // be called before Lookup returns.
    void Lookup(const QString& code, AnswerFn answer);
    // Reads the file again when its stamp shows a change.
    void Refresh();

signals:
    // The copy was read again.
    void reloaded();

private:
    using Records = std::vector<AgentRecord>;
    static std::optional<Records> Read(const QSqlDatabase& db, QString* problem);
    void Replace(Records records, const AgentsFileStamp& stamp);
    bool Current() const;
    void SettleLater();
    void StartReload();
    void Reloaded(const std::optional<Records>& records, const AgentsFileStamp& stamp,
                  const QString& problem);
    void AnswerWaiting(quint64 id);

    AgentsFileWorker& m_worker;
    QString m_path;
    Records m_records;
    QHash<QString, QList<int>> m_byFoldedCode; // indexes into m_records
    AgentsFileStamp m_stamp;
    bool m_reloading = false;
    QElapsedTimer m_reloadStarted;
    QString m_problem; // why the last reading failed; empty after one that worked
    struct Waiting
    {
        quint64 id;
        QString code;
        AnswerFn answer;
    };
    std::vector<Waiting> m_waiting;
    quint64 m_nextId = 1;
    QTimer m_poll;
};

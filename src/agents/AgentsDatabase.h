#pragma once

#include "agents/AgentDirectory.h"
#include "agents/AgentHistory.h"
#include "agents/AgentRecord.h"
#include "agents/AgentsFileWorker.h"
#include "agents/WriteFailureLog.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The agents' database: SQLite file <DBPath>/Users.mdb, table Users with the fields Agente,
// Password, Nome and Flags and an index named "Agente". Each instance has its own connection;
// use it on the thread that opened it (password checks may run anywhere, see PasswordHash).
// The file may be shared with the office's own programs: it keeps SQLite's rollback journal
// (which network file systems and every SQLite reader handle), and what may wait for another
// program's lock runs on a worker thread of its own (the logins' copy of the agents, the
// history); the grid's statements wait only briefly and report a refusal.
class AgentsDatabase final
{
public:
    static inline const QString FileName = QStringLiteral("Users.mdb");
    static inline const QString TableName = QStringLiteral("Users");
    static inline const QString CodeField = QStringLiteral("Agente");
    static inline const QString PasswordField = QStringLiteral("Password");
    static inline const QString NameField = QStringLiteral("Nome");
    static inline const QString FlagsField = QStringLiteral("Flags");
    static inline const QString IndexName = QStringLiteral("Agente");

    AgentsDatabase();
    ~AgentsDatabase();
    AgentsDatabase(const AgentsDatabase&) = delete;
    AgentsDatabase& operator=(const AgentsDatabase&) = delete;

    using Log = std::function<void(const QString&)>;
    // How long a statement of the grid waits for another program's lock before it is refused.
    static constexpr int GridWaitMs = 50;
    // How long closing waits for the history to be stored while the file refuses it.
    static constexpr int CloseWaitMs = 30000;

    // Lines for the activity log: a file that cannot be written, writes that fail.
    void SetLog(Log log);

    // Opens <dbFolder>/Users.mdb, adding the Flags field, the index and the history table when
    // missing and hashing any password still stored in clear (a file that cannot be written is
    // served as it is, with one log line; passwords left in clear because another program held
    // the file are hashed at each agent's next login). A missing file is created empty
    // only when createIfMissing is set. The new file is opened and prepared before the one in use
    // is let go: on failure that one stays open and in use (a new object stays closed). Throws
    // ObjectError naming the file and the reason on failure.
    void Open(const QString& dbFolder, bool createIfMissing);
    // Why Open(dbFolder, false) would fail (the description Open would throw), tried on the file
    // without changing it; empty when it would open.
    static QString OpenRefusal(const QString& dbFolder);
    void Close();
    bool IsOpen() const;
    QString FilePath() const;
    QSqlDatabase database() const;
    // Whether the file takes writes (found when it was opened).
    bool IsWritable() const { return m_writable; }
    // The agents as the logins see them: a copy that follows the file without waiting on it.
    AgentDirectory& directory() { return m_directory; }
    // After a change made through database(): reads the agents into that copy at once.
    void AgentsChanged();
    // After a login matched a password stored in clear: stores its hash in its place, on the
    // worker thread, when the file can be written (a failure is logged once per cause and the
    // next login tries again).
    void UpgradePassword(const AgentRecord& agent);
    // Each agent's last connection, in the same file (read when the file is opened).
    AgentHistory& history() { return m_history; }
    const AgentHistory& history() const { return m_history; }

    // The agent whose code equals code without regard to letter case (the exact spelling wins
    // when both exist); the record carries the code as stored. Read from the copy of the agents
    // in memory (directory()), as AgentCount is, so no caller waits for another program's lock.
    std::optional<AgentRecord> FindAgent(const QString& code) const;
    // Replaces the agent's Flags field; false when there is no such agent or the write fails.
    bool SaveFlags(const QString& code, const QString& flags);
    // Adds an agent (the password is hashed here). Throws ObjectError when the code is refused.
    void AddAgent(const QString& code, const QString& plainPassword, const QString& name,
                  const QString& flags = {});
    // Every stored code, in table order, read from the file.
    QStringList AgentCodes() const;
    int AgentCount() const;

    // Why code cannot be stored for a row whose stored code is storedCode (null for a new row):
    // an unsafe code, or another agent whose code differs from it only in letter case.
    // Empty when the code is acceptable.
    QString CodeRefusal(const QString& code, const QString& storedCode) const;

private:
    void Attach(bool writable, const QString& readOnlyReason, const QString& hashProblem);
    void Report(const QString& line) const;

    QString m_connectionName;
    QString m_filePath;
    bool m_writable = false;
    Log m_log;
    WriteFailureLog m_passwordFailures;
    AgentsFileWorker m_worker;
    AgentDirectory m_directory;
    AgentHistory m_history;
};

#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include "agents/WriteFailureLog.h"

#include <functional>
#include <optional>
#include <vector>

class AgentsFileWorker;

// Each agent's last connection, kept in table AgentHistory of the agents' database beside table
// Users (which stays as it is): the last login, the last packet the host sent and received with
// their names and sizes, and how the last session ended. Renaming or deleting an agent in Users
// takes its history along (triggers in the database, whoever changes the table). Read from a copy
// held in memory, which a write changes at once; the database gets the writes of half a second in
// one transaction, stored on the file's worker thread, so no device waits for a disk flush or for
// another program's lock. A transaction that fails is rolled back and its writes are tried again
// later (one log line per cause). A file that cannot be written keeps the history in memory for
// the run. UI thread only.
class AgentHistory final : public QObject
{
    Q_OBJECT

public:
    static inline const QString TableName = QStringLiteral("AgentHistory");

    // How a session ended, in order of weight: a later one outweighs an earlier. A packet kept
    // in recupero/ is an error that also tells the office where its data is.
    enum class Outcome
    {
        None,           // no session ended yet
        OK,             // data exchanged and confirmed
        NessunDato,     // logged in, nothing moved
        PasswordErrata, // the login was refused
        Interrotto,     // a transfer failed or the connection was lost in the middle of one
        Errore,
        Recupero // an upload could not be unpacked and was kept in recupero/
    };
    static QString OutcomeText(Outcome outcome);
    static Outcome OutcomeFromText(const QString& text);

    struct Packet
    {
        QDateTime at; // null: none yet
        QString name;
        qint64 size = 0;
    };
    struct Entry
    {
        QString agente;
        QDateTime lastLogin;
        Packet lastSent;     // the last packet a device downloaded
        Packet lastReceived; // the last data packet a device uploaded
        Outcome outcome = Outcome::None;
        QDateTime outcomeAt;
        QDateTime lastGoodAt; // the last session that ended OK, kept whatever came after
    };

    // The agent's code as table Users stores it, for a code a device typed; none for no agent.
    using Resolve = std::function<std::optional<QString>(const QString& code)>;

    explicit AgentHistory(QObject* parent = nullptr);

    void SetLog(WriteFailureLog::Log log) { m_failures.SetLog(std::move(log)); }
    // Reads the table of the database of connectionName; with writable, creates the table and its
    // triggers first when missing, and stores the writes through worker; without, keeps them in
    // memory only. Throws std::runtime_error, leaving the history detached: empty, keeping nothing.
    void Attach(const QString& connectionName, AgentsFileWorker* worker, bool writable, Resolve resolve);
    // Forgets the history and what is held back (FlushAndWait first to keep it).
    void Detach();
    bool IsAttached() const { return m_mode != Mode::Detached; }
    // Whether writes reach the file.
    bool IsStored() const { return m_mode == Mode::Stored; }
    // Reads the table again through the connection (after a change made through the database
    // itself); what is held back stays held back.
    void Reload();
    // Starts storing what is held back (the result comes later).
    void Flush();
    // Stores what is held back and waits for it, trying again for up to boundMs while the file
    // refuses; before the database is closed. False when something could not be stored.
    bool FlushAndWait(int boundMs);

    // The grid renamed or deleted an agent: the database moved its stored history by itself, the
    // copy and what is held back follow here.
    void Renamed(const QString& oldCode, const QString& newCode);
    void Removed(const QString& code);

    // The entry of the agent whose code equals code without regard to letter case.
    std::optional<Entry> Find(const QString& code) const;
    // Agents whose last data packet arrived on day.
    int ReceivedOn(const QDate& day) const;

    // Each write names the agent as a device typed it; a code that is no agent of Users is
    // ignored. False when nothing was stored.
    bool RecordLogin(const QString& code, const QDateTime& at);
    bool RecordSent(const QString& code, const Packet& packet);
    bool RecordReceived(const QString& code, const Packet& packet);
    bool RecordOutcome(const QString& code, Outcome outcome, const QDateTime& at);

signals:
    // The entry of agente changed (agente as stored), or, with an empty agente, any entry.
    void changed(const QString& agente);

private:
    enum class Mode
    {
        Detached,
        MemoryOnly,
        Stored
    };
    void Prepare();
    static void CreateTable(const QSqlDatabase& db);
    static void CreateTriggers(const QSqlDatabase& db);
    void ReadTable();
    void StoreFinished(std::size_t count, const QString& error, const QString& cause);
    struct PendingWrite
    {
        QString agente;
        QStringList fields;
        QVariantList values;
    };
    bool Write(const QString& code, const QStringList& fields, const QVariantList& values,
               const std::function<void(Entry&)>& apply);
    static QString StoreAll(QSqlDatabase db, const std::vector<PendingWrite>& writes, bool createTable,
                            QString* cause);
    // Looked up on each use: holding the connection would keep it from being removed.
    QSqlDatabase Database() const;

    Mode m_mode = Mode::Detached;
    QString m_connectionName;
    AgentsFileWorker* m_worker = nullptr;
    Resolve m_resolve;
    QHash<QString, Entry> m_entries;     // by code in lower case
    std::vector<PendingWrite> m_pending; // in order; the first m_storing of them are being stored
    std::size_t m_storing = 0;
    bool m_tableWanted = false; // the table could not be made yet: the next store makes it
    quint64 m_generation = 0;   // a result of an earlier attachment is ignored
    QTimer m_flushTimer;
    WriteFailureLog m_failures;
};

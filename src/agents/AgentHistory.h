#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

// Each agent's last connection, kept in table AgentHistory of the agents' database beside table
// Users (which stays as it is): the last login, the last packet the host sent and received with
// their names and sizes, and how the last session ended. Renaming or deleting an agent in Users
// takes its history along (triggers in the database, whoever changes the table). Read from a copy
// held in memory, which a write changes at once; the database gets the writes of half a second in
// one transaction, so a busy evening does not wait for a disk flush per event. UI thread only.
class AgentHistory final : public QObject
{
    Q_OBJECT

public:
    static inline const QString TableName = QStringLiteral("AgentHistory");

    // How a session ended, in order of weight: a later one outweighs an earlier. A packet kept
    // in recupero/ is an error that also tells the office where its data is.
    enum class Outcome
    {
        None, // no session ended yet
        OK,
        Interrotto, // a transfer failed or the connection was lost in the middle of one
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
    };

    explicit AgentHistory(QObject* parent = nullptr);

    // Creates the table and its triggers when missing in the database of connectionName, then
    // reads it. Throws std::runtime_error, leaving the history detached: empty, keeping nothing.
    void Attach(const QString& connectionName);
    bool IsAttached() const { return !m_connectionName.isEmpty(); }
    // Reads the table again (after a change made through the database itself).
    void Reload();
    // Writes what is still held back; before the database is closed or read by other means.
    void Flush();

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
    void Prepare();
    struct PendingWrite
    {
        QString agente;
        QStringList fields;
        QVariantList values;
    };
    bool Write(const QString& code, const QStringList& fields, const QVariantList& values,
               const std::function<void(Entry&)>& apply);
    void Store(const PendingWrite& write);
    // Looked up on each use: holding the connection would keep it from being removed.
    QSqlDatabase Database() const;

    QString m_connectionName;
    QHash<QString, Entry> m_entries; // by code in lower case
    std::vector<PendingWrite> m_pending;
    QTimer m_flushTimer;
};

#include "agents/AgentHistory.h"

#include "agents/AgentsDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace {

// In UTC, so the texts sort as the instants do, whatever the clock changes.
QString Stored(const QDateTime& at)
{
    return at.isValid() ? at.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime Read(const QVariant& value)
{
    return value.isNull() ? QDateTime()
                          : QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toLocalTime();
}

void Exec(QSqlQuery& query, const QString& statement)
{
    if (!query.exec(statement))
        throw std::runtime_error("tabella " + AgentHistory::TableName.toStdString() + ": " +
                                 query.lastError().text().toStdString());
}

QString SelectStatement()
{
    return QStringLiteral("SELECT Agente, LastLogin, LastSentAt, LastSentName, LastSentSize, LastReceivedAt, "
                          "LastReceivedName, LastReceivedSize, Outcome, OutcomeAt FROM ") +
           AgentHistory::TableName;
}

AgentHistory::Entry EntryOf(const QSqlQuery& q)
{
    AgentHistory::Entry entry;
    entry.agente = q.value(0).toString();
    entry.lastLogin = Read(q.value(1));
    entry.lastSent = {Read(q.value(2)), q.value(3).toString(), q.value(4).toLongLong()};
    entry.lastReceived = {Read(q.value(5)), q.value(6).toString(), q.value(7).toLongLong()};
    entry.outcome = AgentHistory::OutcomeFromText(q.value(8).toString());
    entry.outcomeAt = Read(q.value(9));
    return entry;
}

} // namespace

AgentHistory::AgentHistory(QObject* parent) : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(500);
    connect(&m_flushTimer, &QTimer::timeout, this, &AgentHistory::Flush);
}

QString AgentHistory::OutcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::None:
        break;
    case Outcome::OK:
        return QStringLiteral("OK");
    case Outcome::Interrotto:
        return QStringLiteral("Interrotto");
    case Outcome::Recupero:
        return QStringLiteral("Recupero");
    case Outcome::Errore:
        return QStringLiteral("Errore");
    }
    return {};
}

AgentHistory::Outcome AgentHistory::OutcomeFromText(const QString& text)
{
    for (Outcome outcome : {Outcome::OK, Outcome::Interrotto, Outcome::Errore, Outcome::Recupero}) {
        if (OutcomeText(outcome) == text)
            return outcome;
    }
    return Outcome::None;
}

QSqlDatabase AgentHistory::Database() const
{
    return m_connectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connectionName, false);
}

void AgentHistory::Attach(const QString& connectionName)
{
    Flush();
    m_connectionName = connectionName;
    try {
        Prepare();
    } catch (...) {
        m_connectionName.clear();
        Reload();
        throw;
    }
}

void AgentHistory::Prepare()
{
    QSqlQuery q(Database());
    const QString users = AgentsDatabase::TableName;
    const QString code = AgentsDatabase::CodeField;
    Exec(q,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS %1 (Agente VARCHAR(50) PRIMARY KEY, LastLogin TEXT, "
             "LastSentAt TEXT, LastSentName TEXT, LastSentSize INTEGER, LastReceivedAt TEXT, "
             "LastReceivedName TEXT, LastReceivedSize INTEGER, Outcome TEXT, OutcomeAt TEXT) WITHOUT ROWID")
             .arg(TableName));
    // A table of that name that is not ours stops here, before any trigger would lean on it.
    Reload();
    // In the database, so whatever renames or deletes an agent keeps the history in step.
    Exec(q, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_Rename AFTER UPDATE OF %3 ON %2 "
                           "WHEN OLD.%3 IS NOT NEW.%3 BEGIN "
                           "DELETE FROM %1 WHERE Agente = NEW.%3; "
                           "UPDATE %1 SET Agente = NEW.%3 WHERE Agente = OLD.%3; END")
                .arg(TableName, users, code));
    Exec(q, QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_Delete AFTER DELETE ON %2 BEGIN "
                           "DELETE FROM %1 WHERE Agente = OLD.%3; END")
                .arg(TableName, users, code));
}

void AgentHistory::Reload()
{
    Flush();
    m_entries.clear();
    if (Database().isOpen()) {
        QSqlQuery q(Database());
        q.setForwardOnly(true);
        Exec(q, SelectStatement());
        while (q.next()) {
            const Entry entry = EntryOf(q);
            m_entries.insert(entry.agente.toLower(), entry);
        }
    }
    emit changed(QString());
}

std::optional<AgentHistory::Entry> AgentHistory::Find(const QString& code) const
{
    const auto it = m_entries.constFind(code.toLower());
    if (it == m_entries.cend())
        return std::nullopt;
    return *it;
}

int AgentHistory::ReceivedOn(const QDate& day) const
{
    int count = 0;
    for (const Entry& entry : m_entries)
        count += entry.lastReceived.at.isValid() && entry.lastReceived.at.date() == day ? 1 : 0;
    return count;
}

bool AgentHistory::RecordLogin(const QString& code, const QDateTime& at)
{
    return Write(code, {QStringLiteral("LastLogin")}, {Stored(at)},
                 [&](Entry& entry) { entry.lastLogin = at; });
}

bool AgentHistory::RecordSent(const QString& code, const Packet& packet)
{
    return Write(
        code, {QStringLiteral("LastSentAt"), QStringLiteral("LastSentName"), QStringLiteral("LastSentSize")},
        {Stored(packet.at), packet.name, packet.size}, [&](Entry& entry) { entry.lastSent = packet; });
}

bool AgentHistory::RecordReceived(const QString& code, const Packet& packet)
{
    return Write(code,
                 {QStringLiteral("LastReceivedAt"), QStringLiteral("LastReceivedName"),
                  QStringLiteral("LastReceivedSize")},
                 {Stored(packet.at), packet.name, packet.size},
                 [&](Entry& entry) { entry.lastReceived = packet; });
}

bool AgentHistory::RecordOutcome(const QString& code, Outcome outcome, const QDateTime& at)
{
    return Write(code, {QStringLiteral("Outcome"), QStringLiteral("OutcomeAt")},
                 {OutcomeText(outcome), Stored(at)}, [&](Entry& entry) {
                     entry.outcome = outcome;
                     entry.outcomeAt = at;
                 });
}

bool AgentHistory::Write(const QString& code, const QStringList& fields, const QVariantList& values,
                         const std::function<void(Entry&)>& apply)
{
    const QSqlDatabase database = Database();
    if (!database.isOpen() || code.isEmpty())
        return false;
    // The agent's code as Users stores it (the exact spelling first), so the history follows
    // the row; a name that is no agent leaves nothing behind. An agent with a history has it
    // already (renames and deletes reload the copy).
    QString agente;
    if (const auto known = m_entries.constFind(code.toLower()); known != m_entries.cend()) {
        agente = known->agente;
    } else {
        QSqlQuery find(database);
        find.prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? COLLATE NOCASE ORDER BY %1 = ? DESC LIMIT 1")
                .arg(AgentsDatabase::CodeField, AgentsDatabase::TableName));
        find.addBindValue(code);
        find.addBindValue(code);
        if (!find.exec() || !find.next())
            return false;
        agente = find.value(0).toString();
    }

    Entry& entry = m_entries[agente.toLower()];
    entry.agente = agente;
    apply(entry);
    m_pending.push_back({agente, fields, values});
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
    emit changed(agente);
    return true;
}

void AgentHistory::Flush()
{
    m_flushTimer.stop();
    std::vector<PendingWrite> pending;
    pending.swap(m_pending);
    QSqlDatabase database = Database();
    if (pending.empty() || !database.isOpen())
        return;
    // One transaction, so the disk is flushed once for all of them; a write whose agent has
    // been renamed or deleted meanwhile finds no row in Users and stores nothing.
    const bool inTransaction = database.transaction();
    for (const PendingWrite& write : pending)
        Store(write);
    if (inTransaction)
        database.commit();
}

void AgentHistory::Store(const PendingWrite& write)
{
    QStringList updates;
    for (const QString& field : write.fields)
        updates.append(field + QStringLiteral(" = excluded.") + field);
    QSqlQuery q(Database());
    q.prepare(QStringLiteral("INSERT INTO %1 (Agente, %2) SELECT %3%4 FROM %5 WHERE %3 = ? "
                             "ON CONFLICT(Agente) DO UPDATE SET %6")
                  .arg(TableName, write.fields.join(QStringLiteral(", ")), AgentsDatabase::CodeField,
                       QStringLiteral(", ?").repeated(write.fields.size()), AgentsDatabase::TableName,
                       updates.join(QStringLiteral(", "))));
    for (const QVariant& value : write.values)
        q.addBindValue(value);
    q.addBindValue(write.agente);
    q.exec();
}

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

AgentHistory::AgentHistory(QObject* parent) : QObject(parent) {}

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
    return Write(code, {QStringLiteral("LastLogin")}, {Stored(at)});
}

bool AgentHistory::RecordSent(const QString& code, const Packet& packet)
{
    return Write(
        code, {QStringLiteral("LastSentAt"), QStringLiteral("LastSentName"), QStringLiteral("LastSentSize")},
        {Stored(packet.at), packet.name, packet.size});
}

bool AgentHistory::RecordReceived(const QString& code, const Packet& packet)
{
    return Write(code,
                 {QStringLiteral("LastReceivedAt"), QStringLiteral("LastReceivedName"),
                  QStringLiteral("LastReceivedSize")},
                 {Stored(packet.at), packet.name, packet.size});
}

bool AgentHistory::RecordOutcome(const QString& code, Outcome outcome, const QDateTime& at)
{
    return Write(code, {QStringLiteral("Outcome"), QStringLiteral("OutcomeAt")},
                 {OutcomeText(outcome), Stored(at)});
}

bool AgentHistory::Write(const QString& code, const QStringList& fields, const QVariantList& values)
{
    const QSqlDatabase database = Database();
    if (!database.isOpen() || code.isEmpty())
        return false;
    // The agent's code as Users stores it (the exact spelling first), so the history follows
    // the row; a name that is no agent leaves nothing behind.
    QSqlQuery find(database);
    find.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? COLLATE NOCASE ORDER BY %1 = ? DESC LIMIT 1")
                     .arg(AgentsDatabase::CodeField, AgentsDatabase::TableName));
    find.addBindValue(code);
    find.addBindValue(code);
    if (!find.exec() || !find.next())
        return false;
    const QString agente = find.value(0).toString();
    find.finish();

    QStringList updates;
    for (const QString& field : fields)
        updates.append(field + QStringLiteral(" = excluded.") + field);
    QSqlQuery q(database);
    q.prepare(QStringLiteral("INSERT INTO %1 (Agente, %2) VALUES (?%3) ON CONFLICT(Agente) DO UPDATE SET %4")
                  .arg(TableName, fields.join(QStringLiteral(", ")),
                       QStringLiteral(", ?").repeated(fields.size()), updates.join(QStringLiteral(", "))));
    q.addBindValue(agente);
    for (const QVariant& value : values)
        q.addBindValue(value);
    if (!q.exec())
        return false;

    // Read back whole: the copy in memory is what the database holds.
    QSqlQuery back(database);
    back.prepare(SelectStatement() + QStringLiteral(" WHERE Agente = ?"));
    back.addBindValue(agente);
    if (back.exec() && back.next())
        m_entries.insert(agente.toLower(), EntryOf(back));
    emit changed(agente);
    return true;
}

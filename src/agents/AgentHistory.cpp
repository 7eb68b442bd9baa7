#include "agents/AgentHistory.h"

#include "agents/AgentsDatabase.h"

#include "agents/AgentsFileWorker.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <stdexcept>

namespace {

// How soon a write the file refused is tried again.
constexpr int RetryMs = 2000;
// How long writes are held back to be stored together.
constexpr int HoldMs = 500;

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

// Added after the first files were written: a table without it reads as if never good.
constexpr const char* LastGoodField = "LastGoodAt";

bool HasLastGood(const QSqlDatabase& db)
{
    return db.record(AgentHistory::TableName).contains(QLatin1String(LastGoodField));
}

QString SelectStatement(bool hasLastGood)
{
    return QStringLiteral("SELECT Agente, LastLogin, LastSentAt, LastSentName, LastSentSize, LastReceivedAt, "
                          "LastReceivedName, LastReceivedSize, Outcome, OutcomeAt, %1 FROM ")
               .arg(hasLastGood ? QLatin1String(LastGoodField) : QLatin1String("NULL")) +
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
    entry.lastGoodAt = Read(q.value(10));
    return entry;
}

} // namespace

AgentHistory::AgentHistory(QObject* parent) : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &AgentHistory::Flush);
}

QString AgentHistory::OutcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::None:
        break;
    case Outcome::OK:
        return QStringLiteral("OK");
    case Outcome::NessunDato:
        return QStringLiteral("Nessun dato");
    case Outcome::PasswordErrata:
        return QStringLiteral("Password errata");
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
    for (Outcome outcome : {Outcome::OK, Outcome::NessunDato, Outcome::PasswordErrata, Outcome::Interrotto,
                            Outcome::Errore, Outcome::Recupero}) {
        if (OutcomeText(outcome) == text)
            return outcome;
    }
    return Outcome::None;
}

QSqlDatabase AgentHistory::Database() const
{
    return m_connectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connectionName, false);
}

void AgentHistory::Attach(const QString& connectionName, AgentsFileWorker* worker, bool writable,
                          Resolve resolve)
{
    Detach();
    m_connectionName = connectionName;
    m_worker = worker;
    m_resolve = std::move(resolve);
    try {
        if (writable) {
            Prepare();
            m_mode = Mode::Stored;
        } else {
            // Whatever the file kept is shown; nothing new can be added to it.
            if (Database().tables().contains(TableName, Qt::CaseInsensitive))
                ReadTable();
            m_mode = Mode::MemoryOnly;
        }
    } catch (...) {
        Detach();
        throw;
    }
    emit changed(QString());
}

void AgentHistory::Detach()
{
    ++m_generation;
    m_mode = Mode::Detached;
    m_connectionName.clear();
    m_worker = nullptr;
    m_resolve = {};
    m_pending.clear();
    m_storing = 0;
    m_tableWanted = false;
    m_flushTimer.stop();
    m_entries.clear();
    emit changed(QString());
}

void AgentHistory::CreateTable(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    Exec(q, QStringLiteral(
                "CREATE TABLE IF NOT EXISTS %1 (Agente VARCHAR(50) PRIMARY KEY, LastLogin TEXT, "
                "LastSentAt TEXT, LastSentName TEXT, LastSentSize INTEGER, LastReceivedAt TEXT, "
                "LastReceivedName TEXT, LastReceivedSize INTEGER, Outcome TEXT, OutcomeAt TEXT, %2 TEXT) "
                "WITHOUT ROWID")
                .arg(TableName, QLatin1String(LastGoodField)));
}

void AgentHistory::CreateTriggers(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    const QString users = AgentsDatabase::TableName;
    const QString code = AgentsDatabase::CodeField;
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

void AgentHistory::Prepare()
{
    const bool existed = Database().tables().contains(TableName, Qt::CaseInsensitive);
    try {
        CreateTable(Database());
    } catch (const std::runtime_error&) {
        if (existed)
            throw;
        // Not made now (a full disk, another program holding the file): it is made with the first
        // writes that can be stored.
        m_tableWanted = true;
        return;
    }
    // A table of that name that is not ours stops here, before any trigger would lean on it.
    ReadTable();
    if (!HasLastGood(Database())) {
        QSqlQuery q(Database());
        Exec(
            q,
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(TableName, QLatin1String(LastGoodField)));
    }
    CreateTriggers(Database());
}

void AgentHistory::Reload()
{
    if (m_mode == Mode::Detached)
        return;
    ReadTable();
    // What is not stored yet stays as the copy had it.
    for (const PendingWrite& write : m_pending) {
        if (!m_entries.contains(write.agente.toLower()))
            m_entries.insert(write.agente.toLower(), Entry{write.agente, {}, {}, {}, Outcome::None, {}, {}});
    }
    emit changed(QString());
}

void AgentHistory::ReadTable()
{
    m_entries.clear();
    if (!Database().isOpen())
        return;
    QSqlQuery q(Database());
    q.setForwardOnly(true);
    Exec(q, SelectStatement(HasLastGood(Database())));
    while (q.next()) {
        const Entry entry = EntryOf(q);
        m_entries.insert(entry.agente.toLower(), entry);
    }
}

void AgentHistory::Renamed(const QString& oldCode, const QString& newCode)
{
    if (oldCode.compare(newCode, Qt::CaseInsensitive) != 0)
        m_entries.remove(newCode.toLower());
    if (auto entry = m_entries.take(oldCode.toLower()); !entry.agente.isEmpty()) {
        entry.agente = newCode;
        m_entries.insert(newCode.toLower(), entry);
    }
    for (std::size_t i = m_storing; i < m_pending.size(); ++i) {
        if (m_pending[i].agente == oldCode)
            m_pending[i].agente = newCode;
    }
    emit changed(QString());
}

void AgentHistory::Removed(const QString& code)
{
    m_entries.remove(code.toLower());
    for (std::size_t i = m_pending.size(); i-- > m_storing;) {
        if (m_pending[i].agente == code)
            m_pending.erase(m_pending.begin() + std::ptrdiff_t(i));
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
    QStringList fields{QStringLiteral("Outcome"), QStringLiteral("OutcomeAt")};
    QVariantList values{OutcomeText(outcome), Stored(at)};
    if (outcome == Outcome::OK) {
        fields << QLatin1String(LastGoodField);
        values << Stored(at);
    }
    return Write(code, fields, values, [&](Entry& entry) {
        entry.outcome = outcome;
        entry.outcomeAt = at;
        if (outcome == Outcome::OK)
            entry.lastGoodAt = at;
    });
}

bool AgentHistory::Write(const QString& code, const QStringList& fields, const QVariantList& values,
                         const std::function<void(Entry&)>& apply)
{
    if (m_mode == Mode::Detached || code.isEmpty())
        return false;
    // The agent's code as Users stores it (the exact spelling first), so the history follows
    // the row; a name that is no agent leaves nothing behind.
    const std::optional<QString> agente = m_resolve ? m_resolve(code) : std::nullopt;
    if (!agente)
        return false;

    Entry& entry = m_entries[agente->toLower()];
    entry.agente = *agente;
    apply(entry);
    if (m_mode == Mode::Stored) {
        m_pending.push_back({*agente, fields, values});
        if (!m_flushTimer.isActive())
            m_flushTimer.start(HoldMs);
    }
    emit changed(*agente);
    return true;
}

void AgentHistory::Flush()
{
    m_flushTimer.stop();
    if (m_mode != Mode::Stored || !m_worker || m_storing > 0 || m_pending.empty())
        return;
    m_storing = m_pending.size();
    const std::vector<PendingWrite> writes(m_pending.begin(), m_pending.end());
    struct Result
    {
        QString error;
        QString cause;
    };
    m_worker->Run(
        [writes, createTable = m_tableWanted](QSqlDatabase db) {
            Result result;
            result.error = StoreAll(db, writes, createTable, &result.cause);
            return result;
        },
        [this, generation = m_generation, count = writes.size()](const Result& result) {
            if (generation == m_generation)
                StoreFinished(count, result.error, result.cause);
        });
}

void AgentHistory::StoreFinished(std::size_t count, const QString& error, const QString& cause)
{
    m_storing = 0;
    if (error.isEmpty()) {
        m_tableWanted = false;
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
        m_failures.Succeeded(QStringLiteral("Storico degli agenti salvato di nuovo nel database"));
        if (!m_pending.empty() && !m_flushTimer.isActive())
            m_flushTimer.start(HoldMs);
        return;
    }
    m_failures.Failed(cause, QStringLiteral("Storico degli agenti non salvato nel database (%1): "
                                            "resta in memoria e si riprova")
                                 .arg(error));
    // Kept in order and tried again a little later, when the other program may have let go.
    m_flushTimer.start(RetryMs);
}

bool AgentHistory::FlushAndWait(int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    while (m_mode == Mode::Stored && m_worker) {
        Flush();
        m_worker->Wait();
        if (m_pending.empty())
            return true;
        if (waited.elapsed() >= boundMs)
            return false;
        QThread::msleep(RetryMs / 4);
    }
    return m_pending.empty();
}

QString AgentHistory::StoreAll(QSqlDatabase db, const std::vector<PendingWrite>& writes, bool createTable,
                               QString* cause)
{
    const auto failed = [&](const QSqlError& error) {
        *cause = error.nativeErrorCode();
        return error.text().isEmpty() ? QStringLiteral("errore sconosciuto") : error.text();
    };
    if (!db.isOpen()) {
        *cause = QStringLiteral("closed");
        return QStringLiteral("il file non si apre");
    }
    // One transaction, so the disk is flushed once for all of them; a write whose agent has
    // been renamed or deleted meanwhile finds no row in Users and stores nothing.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(q.lastError());
    if (createTable) {
        try {
            CreateTable(db);
            CreateTriggers(db);
        } catch (const std::runtime_error& e) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            *cause = QStringLiteral("table");
            return QString::fromStdString(e.what());
        }
    }
    for (const PendingWrite& write : writes) {
        QStringList updates;
        for (const QString& field : write.fields)
            updates.append(field + QStringLiteral(" = excluded.") + field);
        q.prepare(QStringLiteral("INSERT INTO %1 (Agente, %2) SELECT %3%4 FROM %5 WHERE %3 = ? "
                                 "ON CONFLICT(Agente) DO UPDATE SET %6")
                      .arg(TableName, write.fields.join(QStringLiteral(", ")), AgentsDatabase::CodeField,
                           QStringLiteral(", ?").repeated(write.fields.size()), AgentsDatabase::TableName,
                           updates.join(QStringLiteral(", "))));
        for (const QVariant& value : write.values)
            q.addBindValue(value);
        q.addBindValue(write.agente);
        if (!q.exec()) {
            const QString error = failed(q.lastError());
            q.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return error;
        }
    }
    q.finish();
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // A commit refused (a reader's lock outlasting the wait, a full disk) leaves the
        // transaction open: roll it back so the file is not held for the rest of the run.
        const QString error = failed(q.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    return {};
}

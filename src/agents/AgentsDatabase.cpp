#include "agents/AgentsDatabase.h"

#include "agents/AgentCode.h"
#include "agents/PasswordHash.h"
#include "util/CaseInsensitivePath.h"
#include "util/ObjectError.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace {

const QString Source = QStringLiteral("AgentsDatabase::Open");
constexpr std::int32_t OpenFailure = ObjectError::ObjectErrorBase + 1;
constexpr std::int32_t CodeRefused = ObjectError::ObjectErrorBase + 2;

QString NewConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("velmaris-agents-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString Quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool HasSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArrayView("SQLite format 3\0", 16);
}

[[noreturn]] void Fail(const QString& path, const QString& reason)
{
    throw ObjectError(OpenFailure, Source,
                      QStringLiteral("Impossibile aprire il database degli agenti \"%1\": %2")
                          .arg(QDir::toNativeSeparators(path), reason));
}

// <dbFolder>/Users.mdb; a file copied from a case-blind file system may be spelt "users.mdb".
QString FileIn(const QString& dbFolder)
{
    const QString existing = ResolveCaseInsensitive(dbFolder, AgentsDatabase::FileName);
    return QDir(dbFolder).filePath(existing.isEmpty() ? AgentsDatabase::FileName : existing);
}

// What Open makes of the file before it is used: the table's fields and index in place and no
// password in clear. A trial does the same inside a transaction it rolls back, and only proves
// that a password could be rewritten (hashing them all would take a tenth of a second each), so
// it leaves the file as it was.
class Preparation
{
public:
    Preparation(QSqlDatabase db, QString path, bool trial)
        : m_db(std::move(db)), m_path(std::move(path)), m_trial(trial)
    {
    }

    void CreateTable();
    void Run();
    // Found by Run: whether the file takes writes, why not, and why clear passwords stayed so.
    bool Writable() const { return m_readOnlyReason.isEmpty(); }
    const QString& ReadOnlyReason() const { return m_readOnlyReason; }
    const QString& HashProblem() const { return m_hashProblem; }

private:
    void CheckTable();
    void ProbeWrite();
    void KeepRollbackJournal();
    void EnsureFlagsField();
    void EnsureIndex();
    void HashPlainPasswords();
    [[noreturn]] void Fail(const QString& reason) const { ::Fail(m_path, reason); }

    QSqlDatabase m_db;
    QString m_path;
    bool m_trial;
    QString m_readOnlyReason;
    QString m_hashProblem;
};

bool IsBusy(const QSqlError& error)
{
    // SQLITE_BUSY, SQLITE_LOCKED: another connection holds the file, which says nothing of
    // whether it can be written.
    return error.nativeErrorCode() == u"5" || error.nativeErrorCode() == u"6";
}

// A write refused for a cause that passes (another program's lock, SQLITE_FULL): the file can be
// written, later.
bool RefusedForNow(const QSqlError& error)
{
    return IsBusy(error) || error.nativeErrorCode() == u"13";
}

void Preparation::CreateTable()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral(
                    "CREATE TABLE %1 (%2 VARCHAR(50), %3 VARCHAR(255), %4 VARCHAR(50), %5 VARCHAR(200))")
                    .arg(Quoted(AgentsDatabase::TableName), Quoted(AgentsDatabase::CodeField),
                         Quoted(AgentsDatabase::PasswordField), Quoted(AgentsDatabase::NameField),
                         Quoted(AgentsDatabase::FlagsField))))
        Fail(q.lastError().text());
}

void Preparation::Run()
{
    CheckTable();
    if (m_trial && !m_db.transaction())
        Fail(m_db.lastError().text());
    try {
        ProbeWrite();
        EnsureFlagsField();
        // A file that cannot be written is served as it is: passwords in clear are compared in
        // clear, and an index it lacks only makes lookups slower.
        if (Writable()) {
            EnsureIndex();
            HashPlainPasswords();
        }
        if (Writable() && !m_trial)
            KeepRollbackJournal();
    } catch (...) {
        if (m_trial)
            m_db.rollback();
        throw;
    }
    if (m_trial)
        m_db.rollback();
}

void Preparation::CheckTable()
{
    // Reading the schema is the first thing that touches the file's contents.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        if (IsBusy(probe.lastError()))
            Fail(QStringLiteral("il file è bloccato da un altro programma (%1)")
                     .arg(probe.lastError().text()));
        Fail(QStringLiteral("il file non è un database SQLite leggibile (%1)").arg(probe.lastError().text()));
    }
    bool hasTable = false;
    while (probe.next())
        hasTable = hasTable ||
                   probe.value(0).toString().compare(AgentsDatabase::TableName, Qt::CaseInsensitive) == 0;
    if (!hasTable)
        Fail(QStringLiteral("manca la tabella %1").arg(AgentsDatabase::TableName));

    const QSqlRecord fields = m_db.record(AgentsDatabase::TableName);
    for (const QString& required : {AgentsDatabase::CodeField, AgentsDatabase::PasswordField}) {
        if (fields.indexOf(required) < 0)
            Fail(QStringLiteral("la tabella %1 non ha il campo %2").arg(AgentsDatabase::TableName, required));
    }
}

// Rewrites the header's user version with its own value, a write that changes nothing: it fails
// when the file or its folder (where the journal goes) cannot be written.
void Preparation::ProbeWrite()
{
    QSqlQuery q(m_db);
    const int version = q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (!m_trial && !q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (!RefusedForNow(q.lastError()))
            m_readOnlyReason = q.lastError().text();
        return;
    }
    const bool written = q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    const QSqlError error = q.lastError();
    if (!m_trial)
        q.exec(QStringLiteral("ROLLBACK"));
    if (!written && !RefusedForNow(error))
        m_readOnlyReason = error.text().isEmpty() ? QStringLiteral("sola lettura") : error.text();
}

// The rollback journal, SQLite's default: its locks work on the network file systems some offices
// keep the file on (a write-ahead log needs shared memory beside the file, which they do not
// give), and every SQLite reader the office may use opens it. A file someone put in WAL mode is
// put back; when that fails (another connection has it open) it is used as it is.
void Preparation::KeepRollbackJournal()
{
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next() &&
        q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0) {
        q.finish();
        q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
}

void Preparation::EnsureFlagsField()
{
    const QSqlRecord fields = m_db.record(AgentsDatabase::TableName);
    for (int i = 0; i < fields.count(); ++i) {
        if (fields.fieldName(i).compare(AgentsDatabase::FlagsField, Qt::CaseInsensitive) == 0)
            return;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 VARCHAR(200)")
                    .arg(Quoted(AgentsDatabase::TableName), Quoted(AgentsDatabase::FlagsField))))
        Fail(QStringLiteral("impossibile aggiungere il campo %1 (%2)")
                 .arg(AgentsDatabase::FlagsField, q.lastError().text()));
}

void Preparation::EnsureIndex()
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"));
    q.addBindValue(AgentsDatabase::IndexName);
    if (q.exec() && q.next())
        return;
    // The index ignores letter case as the old engine's did; a file that already holds two codes
    // differing only in case cannot take a unique one and gets a plain index instead.
    const QString columns = QStringLiteral("ON %1 (%2 COLLATE NOCASE)")
                                .arg(Quoted(AgentsDatabase::TableName), Quoted(AgentsDatabase::CodeField));
    if (q.exec(QStringLiteral("CREATE UNIQUE INDEX %1 ").arg(Quoted(AgentsDatabase::IndexName)) + columns))
        return;
    // Held by another program or a full disk: made at a later start, lookups do without it.
    if (RefusedForNow(q.lastError()))
        return;
    if (!q.exec(QStringLiteral("CREATE INDEX %1 ").arg(Quoted(AgentsDatabase::IndexName)) + columns))
        Fail(QStringLiteral("impossibile creare l'indice %1 (%2)")
                 .arg(AgentsDatabase::IndexName, q.lastError().text()));
}

void Preparation::HashPlainPasswords()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %1 IS NOT NULL")
                    .arg(Quoted(AgentsDatabase::PasswordField), Quoted(AgentsDatabase::TableName))))
        Fail(q.lastError().text());
    std::vector<std::pair<qint64, QString>> plain;
    while (q.next()) {
        const QString value = q.value(1).toString();
        if (!PasswordHash::IsHashed(value))
            plain.emplace_back(q.value(0).toLongLong(), value);
    }
    q.finish();
    if (plain.empty())
        return;
    if (m_trial)
        plain.resize(1);
    // Not hashed now (another program holds the file, the disk is full): they still work, and each
    // is hashed at its agent's next login.
    if (!m_trial && !m_db.transaction()) {
        m_hashProblem = m_db.lastError().text();
        return;
    }
    QSqlQuery update(m_db);
    update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                       .arg(Quoted(AgentsDatabase::TableName), Quoted(AgentsDatabase::PasswordField)));
    for (const auto& [rowid, value] : plain) {
        update.addBindValue(m_trial ? value : PasswordHash::Hash(value));
        update.addBindValue(rowid);
        if (!update.exec()) {
            m_hashProblem = update.lastError().text();
            update.finish();
            if (!m_trial)
                m_db.rollback();
            return;
        }
    }
    if (!m_trial && !m_db.commit()) {
        m_hashProblem = m_db.lastError().text();
        m_db.rollback();
    }
}

struct Prepared
{
    bool writable = true;
    QString readOnlyReason;
    QString hashProblem;
};

// Opens the file on the named connection (made when missing) and prepares it, or throws with the
// connection closed.
Prepared OpenOn(const QString& connection, const QString& path, bool createIfMissing, bool trial)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (!exists && !createIfMissing)
        Fail(path, QStringLiteral("il file non esiste"));
    if (exists && !info.isFile())
        Fail(path, QStringLiteral("non è un file"));
    if (exists && !HasSqliteHeader(path))
        Fail(path, QStringLiteral("il file non è un database SQLite leggibile"));
    if (!exists && !QDir().mkpath(info.absolutePath()))
        Fail(path, QStringLiteral("impossibile creare la cartella"));
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    try {
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            Fail(path, db.lastError().text());
        Preparation preparation(db, path, trial);
        if (!exists)
            preparation.CreateTable();
        preparation.Run();
        return {preparation.Writable(), preparation.ReadOnlyReason(), preparation.HashProblem()};
    } catch (...) {
        db.close();
        throw;
    }
}

// Runs `work` with a connection of its own, removed afterwards whatever happens.
template <typename Work> void WithOwnConnection(Work work)
{
    const QString connection = NewConnectionName();
    struct Remove
    {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } remove{connection};
    work(connection);
    QSqlDatabase::database(connection, false).close();
}

} // namespace

AgentsDatabase::AgentsDatabase() : m_connectionName(NewConnectionName()), m_directory(m_worker) {}

AgentsDatabase::~AgentsDatabase()
{
    Close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// The connection stays registered while the object lives, so a grid model made on it keeps
// working after Open binds it to another file.
void AgentsDatabase::Close()
{
    if (m_history.IsStored() && !m_history.FlushAndWait(CloseWaitMs))
        Report(QStringLiteral(
                   "Storico degli agenti non salvato in %1: le ultime connessioni non sono registrate")
                   .arg(QDir::toNativeSeparators(m_filePath)));
    m_history.Detach();
    m_directory.Clear();
    m_worker.SetFile(QString());
    m_worker.Wait();
    if (QSqlDatabase::contains(m_connectionName))
        database().close();
}

bool AgentsDatabase::IsOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

QString AgentsDatabase::FilePath() const
{
    return m_filePath;
}

QSqlDatabase AgentsDatabase::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

QString AgentsDatabase::OpenRefusal(const QString& dbFolder)
{
    if (dbFolder.isEmpty())
        return QStringLiteral("nessuna cartella");
    try {
        WithOwnConnection(
            [&](const QString& connection) { OpenOn(connection, FileIn(dbFolder), false, true); });
    } catch (const ObjectError& e) {
        return e.description();
    }
    return {};
}

void AgentsDatabase::Open(const QString& dbFolder, bool createIfMissing)
{
    const QString path = FileIn(dbFolder);
    // Made ready on a connection of its own first: a file that fails leaves the one in use open.
    WithOwnConnection([&](const QString& connection) { OpenOn(connection, path, createIfMissing, false); });
    const QString previous = m_filePath;
    const bool wasOpen = IsOpen();
    Close();
    try {
        const Prepared prepared = OpenOn(m_connectionName, path, false, false);
        m_filePath = path;
        Attach(prepared.writable, prepared.readOnlyReason, prepared.hashProblem);
    } catch (...) {
        // Gone in between: the file in use before stays in use.
        if (wasOpen) {
            const Prepared prepared = OpenOn(m_connectionName, previous, false, false);
            m_filePath = previous;
            Attach(prepared.writable, prepared.readOnlyReason, prepared.hashProblem);
        }
        throw;
    }
}

void AgentsDatabase::Attach(bool writable, const QString& readOnlyReason, const QString& hashProblem)
{
    m_writable = writable;
    const QString file = QDir::toNativeSeparators(m_filePath);
    if (!writable)
        Report(QStringLiteral("Il database degli agenti %1 non si può scrivere (%2): le password in chiaro "
                              "restano in chiaro, lo storico delle connessioni resta in memoria fino alla "
                              "chiusura e le modifiche della griglia non si salvano")
                   .arg(file, readOnlyReason));
    else if (!hashProblem.isEmpty())
        Report(
            QStringLiteral("Password in chiaro non cifrate in %1 (%2): saranno cifrate al prossimo accesso "
                           "di ogni agente")
                .arg(file, hashProblem));
    try {
        m_history.Attach(m_connectionName, &m_worker, writable,
                         [this](const QString& code) -> std::optional<QString> {
                             const auto agent = m_directory.Find(code);
                             return agent ? std::optional<QString>(agent->Agente) : std::nullopt;
                         });
    } catch (const std::runtime_error&) {
        // A table of that name that is not ours: the agents are served, their history is not
        // kept (history().IsAttached() tells).
    }
    // After the history's table was made, so that change is in what is read.
    m_directory.Load(m_filePath, database());
    // From here on a statement of the grid waits only a moment for another program's lock (the
    // devices are served on this thread): a refused save is reported and kept for the operator.
    QSqlQuery(database()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(GridWaitMs));
}

void AgentsDatabase::Report(const QString& line) const
{
    if (m_log)
        m_log(line);
}

void AgentsDatabase::SetLog(Log log)
{
    m_log = log;
    m_history.SetLog(log);
    m_passwordFailures.SetLog(std::move(log));
}

void AgentsDatabase::UpgradePassword(const AgentRecord& agent)
{
    if (!m_writable || !IsOpen() || agent.Password.isNull() || PasswordHash::IsHashed(agent.Password))
        return;
    struct Result
    {
        QString error;
        QString cause;
    };
    m_worker.Run(
        [agent](QSqlDatabase db) {
            Result result;
            if (!db.isOpen())
                return Result{QStringLiteral("il file non si apre"), QStringLiteral("closed")};
            QSqlQuery q(db);
            // Only while the field still holds the value compared: a change made meanwhile stays.
            q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ? AND %2 = ?")
                          .arg(Quoted(TableName), Quoted(PasswordField), Quoted(CodeField)));
            q.addBindValue(PasswordHash::Hash(agent.Password));
            q.addBindValue(agent.Agente);
            q.addBindValue(agent.Password);
            if (!q.exec())
                result = {q.lastError().text(), q.lastError().nativeErrorCode()};
            return result;
        },
        [this, code = agent.Agente](const Result& result) {
            if (result.error.isEmpty()) {
                m_passwordFailures.Succeeded(
                    QStringLiteral("Password in chiaro di nuovo cifrate nel database"));
                m_directory.Refresh();
                return;
            }
            m_passwordFailures.Failed(result.cause,
                                      QStringLiteral("Password in chiaro di %1 non cifrata nel "
                                                     "database (%2): si riprova al prossimo accesso")
                                          .arg(code, result.error));
        });
}

std::optional<AgentRecord> AgentsDatabase::FindAgent(const QString& code) const
{
    return IsOpen() ? m_directory.Find(code) : std::nullopt;
}

bool AgentsDatabase::SaveFlags(const QString& code, const QString& flags)
{
    const auto agent = FindAgent(code);
    if (!agent)
        return false;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                  .arg(Quoted(TableName), Quoted(FlagsField), Quoted(CodeField)));
    q.addBindValue(flags);
    q.addBindValue(agent->Agente);
    const bool saved = q.exec() && q.numRowsAffected() > 0;
    if (saved)
        AgentsChanged();
    return saved;
}

void AgentsDatabase::AgentsChanged()
{
    m_directory.Load(m_filePath, database());
}

void AgentsDatabase::AddAgent(const QString& code, const QString& plainPassword, const QString& name,
                              const QString& flags)
{
    const QString refusal = CodeRefusal(code, QString());
    if (!refusal.isEmpty())
        throw ObjectError(CodeRefused, QStringLiteral("AgentsDatabase::AddAgent"), refusal);
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                  .arg(Quoted(TableName), Quoted(CodeField), Quoted(PasswordField), Quoted(NameField),
                       Quoted(FlagsField)));
    q.addBindValue(code);
    q.addBindValue(PasswordHash::Hash(plainPassword));
    q.addBindValue(name);
    q.addBindValue(flags);
    if (!q.exec())
        throw ObjectError(CodeRefused, QStringLiteral("AgentsDatabase::AddAgent"), q.lastError().text());
    AgentsChanged();
}

QStringList AgentsDatabase::AgentCodes() const
{
    // From the file: the operator's checks before a save or a pass over the mailboxes.
    QStringList codes;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (q.exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(Quoted(CodeField), Quoted(TableName)))) {
        while (q.next())
            codes << (q.value(0).isNull() ? QString() : q.value(0).toString());
    }
    return codes;
}

int AgentsDatabase::AgentCount() const
{
    return IsOpen() ? m_directory.Count() : 0;
}

QString AgentsDatabase::CodeRefusal(const QString& code, const QString& storedCode) const
{
    const QString problem = AgentCodeProblem(code);
    if (!problem.isEmpty())
        return problem;
    // The row's own stored code is skipped once, so a case-only change of one's own code passes.
    bool ownSkipped = storedCode.isNull();
    for (const QString& other : AgentCodes()) {
        if (!ownSkipped && other == storedCode) {
            ownSkipped = true;
            continue;
        }
        if (other.compare(code, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Esiste già l'agente \"%1\"").arg(other);
    }
    return {};
}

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

QString TextOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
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

private:
    void CheckTable();
    void EnsureFlagsField();
    void EnsureIndex();
    void HashPlainPasswords();
    [[noreturn]] void Fail(const QString& reason) const { ::Fail(m_path, reason); }

    QSqlDatabase m_db;
    QString m_path;
    bool m_trial;
};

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
        EnsureFlagsField();
        EnsureIndex();
        HashPlainPasswords();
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
    if (!probe.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        Fail(QStringLiteral("il file non è un database SQLite leggibile (%1)").arg(probe.lastError().text()));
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
    if (!m_trial && !m_db.transaction())
        Fail(m_db.lastError().text());
    QSqlQuery update(m_db);
    update.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                       .arg(Quoted(AgentsDatabase::TableName), Quoted(AgentsDatabase::PasswordField)));
    for (const auto& [rowid, value] : plain) {
        update.addBindValue(m_trial ? value : PasswordHash::Hash(value));
        update.addBindValue(rowid);
        if (!update.exec()) {
            if (!m_trial)
                m_db.rollback();
            Fail(QStringLiteral("impossibile cifrare le password (%1)").arg(update.lastError().text()));
        }
    }
    if (!m_trial && !m_db.commit())
        Fail(m_db.lastError().text());
}

// Opens the file on the named connection (made when missing) and prepares it, or throws with the
// connection closed.
void OpenOn(const QString& connection, const QString& path, bool createIfMissing, bool trial)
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

AgentsDatabase::AgentsDatabase() : m_connectionName(NewConnectionName()) {}

AgentsDatabase::~AgentsDatabase()
{
    Close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// The connection stays registered while the object lives, so a grid model made on it keeps
// working after Open binds it to another file.
void AgentsDatabase::Close()
{
    m_history.Flush();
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
        OpenOn(m_connectionName, path, false, false);
        m_filePath = path;
    } catch (...) {
        // Gone in between: the file in use before stays in use.
        if (wasOpen) {
            OpenOn(m_connectionName, previous, false, false);
            AttachHistory();
        }
        throw;
    }
    AttachHistory();
}

void AgentsDatabase::AttachHistory()
{
    try {
        m_history.Attach(m_connectionName);
    } catch (const std::runtime_error&) {
        // A database the host may read but not extend (a read-only file) still serves the
        // agents; only their history is not kept (history().IsAttached() tells).
    }
}

std::optional<AgentRecord> AgentsDatabase::FindAgent(const QString& code) const
{
    if (code.isEmpty() || !IsOpen())
        return std::nullopt;
    const QString select = QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ")
                               .arg(Quoted(CodeField), Quoted(PasswordField), Quoted(NameField),
                                    Quoted(FlagsField), Quoted(TableName));
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // NOCASE folds ASCII only; codes with other letters are compared by a scan below.
    q.prepare(
        select +
        QStringLiteral("WHERE %1 = ? COLLATE NOCASE ORDER BY (%1 = ?) DESC LIMIT 1").arg(Quoted(CodeField)));
    q.addBindValue(code);
    q.addBindValue(code);
    bool found = q.exec() && q.next();
    if (!found) {
        bool ascii = true;
        for (const QChar c : code)
            ascii = ascii && c.unicode() < 0x80;
        if (!ascii && q.exec(select)) {
            while (!found && q.next())
                found = q.value(0).toString().compare(code, Qt::CaseInsensitive) == 0;
        }
    }
    if (!found)
        return std::nullopt;
    return AgentRecord{TextOf(q.value(0)), TextOf(q.value(1)), TextOf(q.value(2)), TextOf(q.value(3))};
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
    return q.exec() && q.numRowsAffected() > 0;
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
}

QStringList AgentsDatabase::AgentCodes() const
{
    QStringList codes;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (q.exec(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(Quoted(CodeField), Quoted(TableName)))) {
        while (q.next())
            codes << TextOf(q.value(0));
    }
    return codes;
}

int AgentsDatabase::AgentCount() const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Quoted(TableName))) && q.next())
        return q.value(0).toInt();
    return 0;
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

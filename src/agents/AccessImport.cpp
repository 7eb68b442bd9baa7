#include "agents/AccessImport.h"

#include "agents/AgentCode.h"
#include "agents/MailboxFolders.h"
#include "agents/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kStoreName = QStringLiteral("Users.mdb");
const QString kTable = QStringLiteral("Users");
const QString kCode = QStringLiteral("Agente");
const QString kPassword = QStringLiteral("Password");
const QString kName = QStringLiteral("Nome");
// Fixed names, so a start that was cut off leaves at most one of each for the next to remove.
const QString kStoreTemp = QStringLiteral(".Users-import.tmp");
const QString kCopyTemp = QStringLiteral(".Users-Access.tmp");

// Large memo fields are read whole.
constexpr size_t kBindSize = 1 << 20;

struct Column
{
    QString name;
    int type = 0;
    QString declared;
};

// The SQLite type each Access type is declared as. The names give the affinity SQLite needs and
// the type Qt's driver reports to the grid (BOOLEAN is read as a yes/no value).
QString DeclaredType(int accessType)
{
    switch (accessType) {
    case MDB_BOOL:
        return QStringLiteral("BOOLEAN");
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return QStringLiteral("INTEGER");
    case MDB_FLOAT:
    case MDB_DOUBLE:
        return QStringLiteral("DOUBLE");
    case MDB_MONEY:
        return QStringLiteral("CURRENCY");
    case MDB_NUMERIC:
        return QStringLiteral("DECIMAL");
    case MDB_DATETIME:
        return QStringLiteral("DATETIME");
    case MDB_MEMO:
        return QStringLiteral("LONGTEXT");
    case MDB_BINARY:
    case MDB_OLE:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

QVariant StoredValue(int accessType, const QString& text, bool present)
{
    if (!present)
        return QVariant();
    switch (accessType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return text.toLongLong();
    case MDB_FLOAT:
    case MDB_DOUBLE: {
        bool ok = false;
        const double value = QString(text).replace(u',', u'.').toDouble(&ok);
        return ok ? QVariant(value) : QVariant(text);
    }
    case MDB_DATETIME:
        // Midnight is a plain date, as the office typed it.
        return text.endsWith(QLatin1String(" 00:00:00")) ? text.left(10) : text;
    case MDB_BINARY:
    case MDB_OLE:
        return QVariant(); // not read: see Import
    default:
        // Currency and decimals as the decimal text mdbtools writes out (currency with four places).
        return text;
    }
}

QString Quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"';
}

bool SyncPath(const QString& path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

struct MdbCloser
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFree
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

struct AccessRow
{
    int number = 0;
    QList<QVariant> values;
};

struct AccessTable
{
    QList<Column> columns;
    QList<AccessRow> rows;
    QString failure;
};

AccessTable ReadAccess(const QString& path)
{
    AccessTable result;
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb) {
        result.failure = QStringLiteral("il file non si apre come database Access");
        return result;
    }
    mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
    mdb_set_boolean_fmt_numbers(mdb.get());
    mdb_set_bind_size(mdb.get(), kBindSize);
    if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) {
        result.failure =
            QStringLiteral("l'elenco delle tabelle non è leggibile (file danneggiato o protetto)");
        return result;
    }
    QByteArray tableName = kTable.toLatin1();
    std::unique_ptr<MdbTableDef, TableFree> table(
        mdb_read_table_by_name(mdb.get(), tableName.data(), MDB_TABLE));
    if (!table) {
        result.failure = QStringLiteral("non c'è la tabella Users");
        return result;
    }
    if (!mdb_read_columns(table.get()) || table->num_cols == 0) {
        result.failure = QStringLiteral("le colonne della tabella Users non sono leggibili");
        return result;
    }
    const int count = int(table->num_cols);
    std::vector<std::vector<char>> buffers(count, std::vector<char>(kBindSize + 1));
    std::vector<int> lengths(count, 0);
    for (int i = 0; i < count; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        result.columns.append({QString::fromUtf8(col->name), col->col_type, DeclaredType(col->col_type)});
        mdb_bind_column(table.get(), i + 1, buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(table.get());
    int number = 0;
    while (mdb_fetch_row(table.get())) {
        AccessRow row{++number, {}};
        for (int i = 0; i < count; ++i) {
            const QString text = QString::fromUtf8(buffers[i].data(), lengths[i]);
            row.values.append(StoredValue(result.columns[i].type, text, lengths[i] > 0));
        }
        result.rows.append(row);
    }
    if (unsigned(number) < table->num_rows)
        result.failure =
            QStringLiteral("la tabella Users si interrompe alla riga %1 di %2 (file troncato o danneggiato)")
                .arg(number)
                .arg(table->num_rows);
    return result;
}

int ColumnIndex(const QList<Column>& columns, const QString& name)
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Hashing dominates the import; every core takes a share.
void HashPasswords(QList<AccessRow>& rows, int passwordColumn)
{
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&rows, passwordColumn, w, workers] {
            for (qsizetype r = w; r < rows.size(); r += workers) {
                QVariant& value = rows[r].values[passwordColumn];
                const QString plain = value.toString();
                if (!value.isNull() && !PasswordHash::IsHashed(plain))
                    value = PasswordHash::Hash(plain);
            }
        });
    }
    for (auto& t : threads)
        t.join();
}

QString WriteStore(const QString& path, const AccessTable& access, const QList<AccessRow>& rows)
{
    const QString connection =
        QStringLiteral("access-import-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open())
            return db.lastError().text();
        QSqlQuery q(db);
        QStringList fields;
        for (const Column& c : access.columns)
            fields << Quoted(c.name) + u' ' + c.declared;
        QStringList marks(access.columns.size(), QStringLiteral("?"));
        if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")) || !db.transaction() ||
            !q.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quoted(kTable), fields.join(u", "))) ||
            !q.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Quoted(kTable), marks.join(u", ")))) {
            failure = q.lastError().text();
        }
        for (qsizetype r = 0; failure.isEmpty() && r < rows.size(); ++r) {
            for (const QVariant& v : rows[r].values)
                q.addBindValue(v);
            if (!q.exec())
                failure = q.lastError().text();
        }
        if (failure.isEmpty() && !db.commit())
            failure = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isEmpty() && !SyncPath(path, false))
        failure = QStringLiteral("il file temporaneo non si scrive su disco");
    return failure;
}

// The original under a name of its own: a hard link where the file system has them (nothing is
// copied and nothing can differ), otherwise a flushed copy. A link left by a start that was cut
// off before the store took the name is used again.
QString KeepOriginal(const QString& folder, const QString& source, QString* failure)
{
    QString target;
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = folder + (n == 1 ? QStringLiteral("/Users-Access.mdb")
                                                   : QStringLiteral("/Users-Access-%1.mdb").arg(n));
        if (SameFile(candidate, source))
            return candidate;
        if (!QFileInfo::exists(candidate)) {
            target = candidate;
            break;
        }
    }
    if (target.isEmpty()) {
        *failure = QStringLiteral("nessun nome libero per conservare l'originale");
        return {};
    }
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return target;
    const QString copy = folder + u'/' + kCopyTemp;
    QFile::remove(copy);
    if (!QFile::copy(source, copy) || !SyncPath(copy, false) ||
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(copy);
        *failure = QStringLiteral("l'originale non si conserva in %1").arg(QDir::toNativeSeparators(target));
        return {};
    }
    return target;
}

} // namespace

bool AccessImport::IsAccessFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    // Page 0 of every Jet and ACE file: a version word, then the engine's signature.
    return head.size() == 20 &&
           (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
}

AccessImport::Result AccessImport::Import(const QString& dbFolder, const QString& usersPath, const Log& log)
{
    Result result;
    const QString folder = QDir::cleanPath(dbFolder);
    const QString source = folder + u'/' + kStoreName;
    if (!IsAccessFile(source))
        return result;
    const QString temp = folder + u'/' + kStoreTemp;
    QFile::remove(temp);
    QFile::remove(temp + QStringLiteral("-journal"));

    AccessTable access = ReadAccess(source);
    const int codeColumn = ColumnIndex(access.columns, kCode);
    const int passwordColumn = ColumnIndex(access.columns, kPassword);
    const int nameColumn = ColumnIndex(access.columns, kName);
    if (access.failure.isEmpty() && (codeColumn < 0 || passwordColumn < 0))
        access.failure = QStringLiteral("la tabella Users non ha i campi Agente e Password");
    if (!access.failure.isEmpty()) {
        result.failure = access.failure;
        return result;
    }
    for (const Column& c : access.columns) {
        if (c.type == MDB_BINARY || c.type == MDB_OLE)
            log(QStringLiteral("Database Access: il campo \"%1\" (dati binari o oggetto OLE) è creato vuoto")
                    .arg(c.name));
    }

    // The rule of a new row in the grid; the first of two codes that differ only in letter case wins.
    QList<AccessRow> agents;
    QSet<QString> taken;
    for (const AccessRow& row : std::as_const(access.rows)) {
        const QString code = row.values[codeColumn].toString();
        QString problem = AgentCodeProblem(code);
        if (problem.isEmpty() && taken.contains(code.toCaseFolded()))
            problem =
                QStringLiteral("il codice è già di un agente precedente (senza distinzione di maiuscole)");
        if (!problem.isEmpty()) {
            const QString name = nameColumn >= 0 ? row.values[nameColumn].toString() : QString();
            log(QStringLiteral("Database Access: riga %1 non importata (codice \"%2\", Nome \"%3\"): %4")
                    .arg(row.number)
                    .arg(code, name, problem));
            continue;
        }
        taken.insert(code.toCaseFolded());
        agents.append(row);
        result.codes << code;
    }
    result.agents = int(agents.size());
    result.refused = int(access.rows.size() - agents.size());
    access.rows.clear();
    HashPasswords(agents, passwordColumn);

    QString failure = WriteStore(temp, access, agents);
    if (failure.isEmpty())
        result.keptPath = KeepOriginal(folder, source, &failure);
    // Before the store takes the name: a start cut off later imports again and finds them made.
    if (failure.isEmpty()) {
        const MailboxFolders mailboxes(usersPath, log);
        for (const QString& code : std::as_const(result.codes)) {
            if (!QFileInfo::exists(mailboxes.AgentFolder(code)) && mailboxes.Create(code))
                ++result.mailboxesMade;
        }
    }
    if (failure.isEmpty() &&
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(source).constData()) != 0)
        failure = QStringLiteral("il nuovo database non prende il posto di Users.mdb");
    if (!failure.isEmpty()) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        result.failure = failure;
        return result;
    }
    SyncPath(folder, true);
    result.imported = true;
    return result;
}

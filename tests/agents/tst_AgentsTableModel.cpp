#include "SqliteFixture.h"

#include "agents/AgentsDatabase.h"
#include "agents/AgentsTableModel.h"
#include "agents/PasswordHash.h"

#include <functional>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_AgentsTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addingCreatesFolders_data();
    void addingCreatesFolders();
    void refusesCodes_data();
    void refusesCodes();
    void renamesFolderWithAgent_data();
    void renamesFolderWithAgent();
    void deletingRemovesFolderTree();
    void missingUsersPathKeepsRow();
    void emptyNewRowIsNoRecord();
    void neverShowsPasswords();
    void followsReopenedDatabase();
    void editsKeptWhileAnotherProgramHoldsTheFile_data();
    void editsKeptWhileAnotherProgramHoldsTheFile();

private:
    void Open(const QStringList& statements = {UsersTable});
    bool AddRow(const QString& code, const QString& password, const QString& name);
    QString UsersPath() const { return m_dir->filePath(u"Users"_s); }
    QString DbFile() const { return m_dir->filePath(u"Users.mdb"_s); }
    QStringList Entries(const QString& relative = {}) const
    {
        return QDir(QDir(UsersPath()).filePath(relative))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    void MakeFile(const QString& relative)
    {
        const QString path = QDir(UsersPath()).filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("dati");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AgentsDatabase> m_db;
    std::unique_ptr<AgentsTableModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QStringList m_log;
};

void tst_AgentsTableModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(UsersPath()));
    m_log.clear();
}

void tst_AgentsTableModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_db.reset();
}

void tst_AgentsTableModel::Open(const QStringList& statements)
{
    WriteSqliteFile(DbFile(), statements);
    m_db = std::make_unique<AgentsDatabase>();
    m_db->Open(m_dir->path(), false);
    m_model = std::make_unique<AgentsTableModel>(
        *m_db, [this] { return UsersPath(); }, [this](const QString& line) { m_log << line; });
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

bool tst_AgentsTableModel::AddRow(const QString& code, const QString& password, const QString& name)
{
    const int row = m_model->rowCount();
    if (!m_model->insertRow(row))
        return false;
    const bool edited = m_model->setData(m_model->index(row, m_model->CodeColumn()), code) &&
                        m_model->setData(m_model->index(row, m_model->PasswordColumn()), password) &&
                        m_model->setData(m_model->index(row, m_model->fieldIndex(u"Nome"_s)), name);
    return m_model->submit() && edited;
}

void tst_AgentsTableModel::addingCreatesFolders_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing yet") << QStringList() << false << QStringList{u"inbox"_s, u"outbox"_s, u"temp"_s};
    QTest::newRow("folder already there") << QStringList{u"M05/note.txt"_s} << false
                                          << QStringList{u"inbox"_s, u"note.txt"_s, u"outbox"_s, u"temp"_s};
    QTest::newRow("subfolders in other case") << QStringList{u"m05/Inbox/a.dat"_s, u"m05/TEMP/b.dat"_s}
                                              << false << QStringList{u"Inbox"_s, u"TEMP"_s, u"outbox"_s};
    QTest::newRow("grid sorted by code")
        << QStringList() << true << QStringList{u"inbox"_s, u"outbox"_s, u"temp"_s};
}

void tst_AgentsTableModel::addingCreatesFolders()
{
    QFETCH(QStringList, existing);
    QFETCH(bool, sorted);
    QFETCH(QStringList, expected);
    for (const QString& file : existing)
        MakeFile(file);
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s,
          u"INSERT INTO Users VALUES ('Z09', NULL, 'z', NULL)"_s});
    if (sorted) {
        m_model->setSort(m_model->CodeColumn(), Qt::AscendingOrder);
        QVERIFY(m_model->select());
    }
    QVERIFY2(AddRow(u"M05"_s, u"Segreto"_s, u"Mario"_s), qPrintable(m_model->lastError().text()));
    const QString folder = existing.isEmpty() ? u"M05"_s : existing.first().section(QLatin1Char('/'), 0, 0);
    QCOMPARE(Entries(folder), expected);
    QCOMPARE(Entries().size(), 1);
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users ORDER BY rowid"_s),
             (QStringList{u"A01"_s, u"Z09"_s, u"M05"_s}));
    const QString stored =
        ReadColumn(DbFile(), u"SELECT Password FROM Users WHERE Agente = 'M05'"_s).value(0);
    QVERIFY(PasswordHash::Verify(stored, u"segreto"_s));
    QVERIFY(m_log.isEmpty());
}

void tst_AgentsTableModel::refusesCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot") << ".";
    QTest::newRow("slash") << "x/y";
    QTest::newRow("backslash") << "x\\y";
    QTest::newRow("control") << "A\r";
    QTest::newRow("other agent in other case") << "a01";
}

void tst_AgentsTableModel::refusesCodes()
{
    QFETCH(QString, code);
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s,
          u"INSERT INTO Users VALUES ('B02', NULL, 'b', NULL)"_s});
    QSignalSpy refused(m_model.get(), &AgentsTableModel::editRefused);

    // A new row with that code.
    QVERIFY(!AddRow(code, u"p"_s, u"n"_s));
    QVERIFY(!refused.isEmpty());
    m_model->revertAll();
    // Another agent renamed to it.
    refused.clear();
    QVERIFY(m_model->setData(m_model->index(1, m_model->CodeColumn()), code));
    QVERIFY(!m_model->submit());
    QCOMPARE(refused.size(), 1);
    QVERIFY(!refused.first().first().toString().isEmpty());
    QCOMPARE(m_model->lastError().text(), refused.first().first().toString());
    // The refused edit stays for the operator to mend.
    QCOMPARE(m_model->index(1, m_model->CodeColumn()).data().toString(), code);
    QVERIFY(m_model->isDirty());

    QVERIFY(Entries().isEmpty());
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), (QStringList{u"A01"_s, u"B02"_s}));
}

void tst_AgentsTableModel::renamesFolderWithAgent_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("diskFolder");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QStringList>("after");
    const QStringList stray{u"A01"_s, u"A02"_s};
    QTest::newRow("rename") << false << "A01"
                            << "A02" << true << QStringList{u"A02"_s};
    QTest::newRow("table with its own key") << true << "A01"
                                            << "A02" << true << QStringList{u"A02"_s};
    QTest::newRow("folder spelt in other case") << false << "a01"
                                                << "A02" << true << QStringList{u"A02"_s};
    QTest::newRow("case of the code only") << false << "A01"
                                           << "a01" << true << QStringList{u"a01"_s};
    QTest::newRow("no folder yet") << false << QString() << "A02" << true << QStringList();
    QTest::newRow("onto a stray folder") << false << "A01"
                                         << "A02" << false << stray;
    QTest::newRow("onto a stray folder in other case") << false << "A01"
                                                       << "a02" << false << stray;
}

void tst_AgentsTableModel::renamesFolderWithAgent()
{
    QFETCH(bool, keyed);
    QFETCH(QString, diskFolder);
    QFETCH(QString, newCode);
    QFETCH(bool, saved);
    QFETCH(QStringList, after);
    if (!diskFolder.isEmpty())
        MakeFile(diskFolder + u"/inbox/doc.dat"_s);
    if (!saved)
        MakeFile(u"A02/outbox/altro.dat"_s);
    Open({keyed ? u"CREATE TABLE Users (ID INTEGER PRIMARY KEY, Agente TEXT, Password TEXT, Nome TEXT)"_s
                : UsersTable,
          keyed ? u"INSERT INTO Users (Agente, Nome) VALUES ('A01', 'a')"_s
                : u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s});
    QSignalSpy refused(m_model.get(), &AgentsTableModel::editRefused);

    const QModelIndex code = m_model->index(0, m_model->CodeColumn());
    QVERIFY(m_model->setData(code, newCode));
    QCOMPARE(m_model->submit(), saved);
    QCOMPARE(refused.isEmpty(), saved);
    QCOMPARE(Entries(), after);
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), QStringList{saved ? newCode : u"A01"_s});
    if (!diskFolder.isEmpty())
        QVERIFY(
            QFile::exists(QDir(UsersPath()).filePath((saved ? newCode : diskFolder) + u"/inbox/doc.dat"_s)));
    if (!saved) {
        QVERIFY(QFile::exists(QDir(UsersPath()).filePath(u"A02/outbox/altro.dat"_s)));
        m_model->revertAll();
    }

    // Saving another field afterwards leaves the folder where it is.
    const QStringList before = Entries();
    QVERIFY(m_model->setData(m_model->index(0, m_model->fieldIndex(u"Nome"_s)), u"Nuovo nome"_s));
    QVERIFY(m_model->submit());
    QCOMPARE(Entries(), before);
}

void tst_AgentsTableModel::deletingRemovesFolderTree()
{
    MakeFile(u"A01/inbox/doc.dat"_s);
    MakeFile(u"A01/sola-lettura.txt"_s);
    QFile::setPermissions(QDir(UsersPath()).filePath(u"A01/sola-lettura.txt"_s), QFile::ReadOwner);
    MakeFile(u"B02/inbox/doc.dat"_s);
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s,
          u"INSERT INTO Users VALUES ('B02', NULL, 'b', NULL)"_s});
    QVERIFY(m_model->removeRow(0));
    QCOMPARE(Entries(), QStringList{u"B02"_s});
    QCOMPARE(Entries(u"B02/inbox"_s), QStringList{u"doc.dat"_s});
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), QStringList{u"B02"_s});
}

void tst_AgentsTableModel::missingUsersPathKeepsRow()
{
    Open();
    QVERIFY(QDir(UsersPath()).removeRecursively());
    QVERIFY(AddRow(u"A01"_s, u"p"_s, u"n"_s));
    QVERIFY(!QFileInfo::exists(UsersPath()));
    QCOMPARE(m_log.size(), 1);
    QVERIFY(m_log.first().contains(QDir(UsersPath()).filePath(u"A01"_s)));
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), QStringList{u"A01"_s});
}

void tst_AgentsTableModel::emptyNewRowIsNoRecord()
{
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s});
    QVERIFY(m_model->insertRow(1));
    // An editor closed empty types nothing; the row alone is not saved nor refused.
    QVERIFY(m_model->setData(m_model->index(1, m_model->CodeColumn()), QString()));
    QVERIFY(m_model->IsUntouchedNewRow(1));
    QVERIFY(m_model->submit());
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), QStringList{u"A01"_s});
    QVERIFY(m_log.isEmpty());
    // A code typed in makes it a record to save.
    QVERIFY(m_model->setData(m_model->index(1, m_model->CodeColumn()), u"N01"_s));
    QVERIFY(!m_model->IsUntouchedNewRow(1));
    QVERIFY2(m_model->submit(), qPrintable(m_model->lastError().text()));
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Agente FROM Users"_s), (QStringList{u"A01"_s, u"N01"_s}));
}

void tst_AgentsTableModel::neverShowsPasswords()
{
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', 'Vecchia', 'a', NULL)"_s,
          u"INSERT INTO Users VALUES ('A02', NULL, 'b', NULL)"_s});
    const QModelIndex first = m_model->index(0, m_model->PasswordColumn());
    QCOMPARE(m_model->data(first).toString(), AgentsTableModel::MaskedPassword);
    QVERIFY(PasswordHash::IsHashed(m_model->data(first, Qt::EditRole).toString()));
    QCOMPARE(m_model->data(m_model->index(1, m_model->PasswordColumn())).toString(), QString());

    // An editor closed without typing keeps the password.
    QVERIFY(m_model->setData(first, QString()));
    QVERIFY(m_model->submit());
    QVERIFY(PasswordHash::Verify(m_db->FindAgent(u"A01"_s)->Password, u"vecchia"_s));

    QVERIFY(m_model->setData(first, u"Nuova"_s));
    QCOMPARE(m_model->data(first).toString(), AgentsTableModel::MaskedPassword);
    QVERIFY(m_model->submit());
    const QString stored =
        ReadColumn(DbFile(), u"SELECT Password FROM Users WHERE Agente = 'A01'"_s).value(0);
    QVERIFY(PasswordHash::Verify(stored, u"NUOVA"_s));
    QVERIFY(!PasswordHash::Verify(stored, u"vecchia"_s));
}

void tst_AgentsTableModel::followsReopenedDatabase()
{
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'a', NULL)"_s});
    QTemporaryDir other;
    WriteSqliteFile(QDir(other.path()).filePath(u"Users.mdb"_s),
                    {UsersTable, u"INSERT INTO Users VALUES ('X1', NULL, 'x', NULL)"_s,
                     u"INSERT INTO Users VALUES ('X2', NULL, 'y', NULL)"_s});
    m_db->Open(other.path(), false);
    QVERIFY(m_model->select());
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->StoredCode(1), u"X2"_s);
}

void tst_AgentsTableModel::editsKeptWhileAnotherProgramHoldsTheFile_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("b02Name"); // after both programs' writes
    QTest::newRow("read") << u"read"_s << u"Bianchi"_s;
    // The other program's own change (to B02, while the grid's edit of A01 waits) stays too.
    QTest::newRow("write") << u"write"_s << u"scritto dall'ufficio"_s;
    QTest::newRow("exclusive") << u"exclusive"_s << u"Bianchi"_s;
}

void tst_AgentsTableModel::editsKeptWhileAnotherProgramHoldsTheFile()
{
    QFETCH(QString, lock);
    QFETCH(QString, b02Name);
    const QString python = QStandardPaths::findExecutable(u"python3"_s);
    const QString holderScript = QFINDTESTDATA("hold_sqlite_lock.py");
    if (python.isEmpty() || holderScript.isEmpty())
        QSKIP("python3 is needed to hold the file from another process");
    Open({UsersTable, u"INSERT INTO Users VALUES ('A01', NULL, 'Rossi', NULL)"_s});
    QSignalSpy refused(m_model.get(), &AgentsTableModel::editRefused);

    // Holds the file while `edit` is refused and kept, then lets go and saves it again.
    const auto whileHeld = [&](const std::function<void()>& edit) {
        QProcess holder;
        const auto said = [&holder] {
            for (int wait = 0; wait < 100 && !holder.canReadLine(); ++wait)
                holder.waitForReadyRead(100);
            return holder.readLine().trimmed();
        };
        holder.start(python, {holderScript, DbFile(), lock, u"30"_s});
        QCOMPARE(said(), QByteArray("held"));
        refused.clear();
        edit();
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().first().toString().contains(u"non salvato"),
                 qPrintable(refused.first().first().toString()));
        holder.write("\n");
        QCOMPARE(said(), QByteArray("released")); // refused while it held
        QVERIFY(holder.waitForFinished(10'000));
        QVERIFY2(m_model->submitAll(), qPrintable(m_model->lastError().text()));
    };

    whileHeld([&] {
        QVERIFY(!AddRow(u"B02"_s, u"pw"_s, u"Bianchi"_s));
        QCOMPARE(m_model->rowCount(), 2);
        QVERIFY(!QFileInfo::exists(QDir(UsersPath()).filePath(u"B02"_s)));
    });
    whileHeld([&] {
        const QModelIndex name =
            m_model->index(m_model->RowOfAgent(u"A01"_s), m_model->fieldIndex(u"Nome"_s));
        QVERIFY(m_model->setData(name, u"Verdi"_s));
        QVERIFY(!m_model->submit());
        QCOMPARE(name.data().toString(), u"Verdi"_s);
    });
    QCOMPARE(ReadColumn(DbFile(), u"SELECT Nome FROM Users ORDER BY rowid"_s),
             (QStringList{u"Verdi"_s, b02Name}));
    QCOMPARE(Entries(u"B02"_s), (QStringList{u"inbox"_s, u"outbox"_s, u"temp"_s}));
}

QTEST_GUILESS_MAIN(tst_AgentsTableModel)
#include "tst_AgentsTableModel.moc"

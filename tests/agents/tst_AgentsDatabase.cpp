#include "SqliteFixture.h"

#include "agents/AgentsDatabase.h"
#include "agents/PasswordHash.h"
#include "util/ObjectError.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_AgentsDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opens_data();
    void opens();
    void refusesToOpen_data();
    void refusesToOpen();
    void switchingKeepsAWorkingDatabase_data();
    void switchingKeepsAWorkingDatabase();
    void addsFlagsFieldOnce();
    void hashesPlainPasswords();
    void findsAgentsIgnoringCase_data();
    void findsAgentsIgnoringCase();
    void prefersExactSpelling();
    void refusesCodes_data();
    void refusesCodes();
    void savesFlags();
    void foreignHistoryTableLeavesAgentsUsable();
    void historyOfAnEarlierRunGainsTheLastGoodTime();
    void keepsTheRollbackJournal();

private:
    QString FilePath() const { return m_dir->filePath(QStringLiteral("Users.mdb")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_AgentsDatabase::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_AgentsDatabase::opens_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("prepare");
    QTest::newRow("missing file created") << "Users.mdb" << false;
    QTest::newRow("existing file") << "Users.mdb" << true;
    QTest::newRow("file spelt in other case") << "users.MDB" << true;
}

void tst_AgentsDatabase::opens()
{
    QFETCH(QString, fileName);
    QFETCH(bool, prepare);
    if (prepare)
        WriteSqliteFile(m_dir->filePath(fileName), {UsersTable});
    AgentsDatabase db;
    db.Open(m_dir->path(), true);
    QVERIFY(db.IsOpen());
    QCOMPARE(QFileInfo(db.FilePath()).fileName(), fileName);
    const QSqlRecord fields = db.database().record(QStringLiteral("Users"));
    QStringList names;
    for (int i = 0; i < fields.count(); ++i)
        names << fields.fieldName(i);
    QCOMPARE(names, (QStringList{u"Agente"_s, u"Password"_s, u"Nome"_s, u"Flags"_s}));
    QCOMPARE(ReadColumn(db.FilePath(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")),
             QStringList{QStringLiteral("Agente")});
}

void tst_AgentsDatabase::refusesToOpen_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing outside the default folder") << QString() << QStringList() << "non esiste";
    QTest::newRow("not a database") << "Standard Jet DB\n" << QStringList() << "SQLite";
    QTest::newRow("empty file") << "" << QStringList() << "SQLite";
    QTest::newRow("damaged database")
        << QString::fromLatin1(QByteArray("SQLite format 3\0", 16) + QByteArray(2000, '\x5a'))
        << QStringList() << "SQLite";
    QTest::newRow("no Users table") << QString() << QStringList{QStringLiteral("CREATE TABLE Other (a TEXT)")}
                                    << "tabella Users";
    QTest::newRow("no Agente field") << QString()
                                     << QStringList{QStringLiteral(
                                            "CREATE TABLE Users (Codice TEXT, Password TEXT)")}
                                     << "campo Agente";
}

void tst_AgentsDatabase::refusesToOpen()
{
    QFETCH(QString, content);
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    if (!statements.isEmpty()) {
        WriteSqliteFile(FilePath(), statements);
    } else if (!content.isNull()) {
        QFile file(FilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toLatin1());
        file.close();
    }
    const QByteArray before = QFile::exists(FilePath()) ? [this] {
        QFile f(FilePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }() : QByteArray();

    AgentsDatabase db;
    try {
        db.Open(m_dir->path(), false);
        QFAIL("opened");
    } catch (const ObjectError& e) {
        QVERIFY2(e.description().contains(QDir::toNativeSeparators(FilePath())), qPrintable(e.description()));
        QVERIFY2(e.description().contains(reason), qPrintable(e.description()));
        QCOMPARE(e.source(), QStringLiteral("AgentsDatabase::Open"));
    }
    QVERIFY(!db.IsOpen());
    QVERIFY(!db.FindAgent(QStringLiteral("A01")));
    if (statements.isEmpty()) {
        // A file that is not ours is left exactly as it was, and none is made in its place.
        QCOMPARE(QFile::exists(FilePath()), !content.isNull());
        if (!content.isNull()) {
            QFile f(FilePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }
}

void tst_AgentsDatabase::switchingKeepsAWorkingDatabase_data()
{
    QTest::addColumn<QByteArray>("content"); // the file's bytes, when not made from statements
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason"); // empty: the switch succeeds
    QTest::newRow("folder without Users.mdb") << QByteArray() << QStringList() << "non esiste";
    QTest::newRow("Users.mdb without table Users")
        << QByteArray() << QStringList{QStringLiteral("CREATE TABLE Clienti (Codice TEXT)")}
        << "tabella Users";
    QTest::newRow("Users.mdb without field Password")
        << QByteArray() << QStringList{QStringLiteral("CREATE TABLE Users (Agente TEXT, Nome TEXT)")}
        << "campo Password";
    QTest::newRow("not an SQLite file")
        << QByteArray("\0\1\0\0Standard Jet DB\0", 20) << QStringList() << "SQLite";
    // Still to be prepared (no Flags field, no index, a password in clear): the check leaves it so.
    QTest::newRow("a good one")
        << QByteArray()
        << QStringList{QStringLiteral("CREATE TABLE Users (Agente TEXT, Password TEXT, Nome TEXT)"),
                       QStringLiteral("INSERT INTO Users VALUES ('B01', 'segreta', 'Bianchi')")}
        << QString();
}

void tst_AgentsDatabase::switchingKeepsAWorkingDatabase()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    const QString inUse = m_dir->filePath(QStringLiteral("inUse"));
    QVERIFY(QDir().mkpath(inUse));
    AgentsDatabase db;
    db.Open(inUse, true);
    db.AddAgent(QStringLiteral("A01"), QStringLiteral("pw"), QStringLiteral("Rossi"));

    const QString other = m_dir->filePath(QStringLiteral("other"));
    const QString file = other + QStringLiteral("/Users.mdb");
    QVERIFY(QDir().mkpath(other));
    if (!statements.isEmpty())
        WriteSqliteFile(file, statements);
    else if (!content.isNull()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
    }
    const auto bytes = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QByteArray before = bytes();

    const QString refusal = AgentsDatabase::OpenRefusal(other);
    QCOMPARE(bytes(), before);
    QVERIFY2(refusal.contains(reason), qPrintable(refusal));
    QCOMPARE(refusal.isEmpty(), reason.isEmpty());
    try {
        db.Open(other, false);
        QVERIFY2(reason.isEmpty(), "opened a database the host cannot use");
        QCOMPARE(db.FilePath(), file);
        QVERIFY(db.FindAgent(QStringLiteral("B01")));
        QVERIFY(!db.FindAgent(QStringLiteral("A01")));
        QVERIFY(db.history().RecordLogin(QStringLiteral("B01"), QDateTime::currentDateTime()));
    } catch (const ObjectError& e) {
        QCOMPARE(e.description(), refusal);
        // The database in use stays open, and in use.
        QVERIFY(db.IsOpen());
        QCOMPARE(QFileInfo(db.FilePath()).path(), inUse);
        QVERIFY(db.FindAgent(QStringLiteral("A01")));
        QVERIFY(db.SaveFlags(QStringLiteral("A01"), QStringLiteral("0101")));
        QVERIFY(db.history().RecordLogin(QStringLiteral("A01"), QDateTime::currentDateTime()));
    }
}

void tst_AgentsDatabase::addsFlagsFieldOnce()
{
    WriteSqliteFile(FilePath(),
                    {QStringLiteral("CREATE TABLE Users (Agente TEXT, Password TEXT, Nome TEXT, Zona TEXT)"),
                     QStringLiteral("INSERT INTO Users VALUES ('A01', NULL, 'Rossi', 'Nord')")});
    for (int run = 0; run < 2; ++run) {
        AgentsDatabase db;
        db.Open(m_dir->path(), false);
        const QSqlRecord fields = db.database().record(QStringLiteral("Users"));
        QCOMPARE(fields.count(), 5);
        QCOMPARE(fields.fieldName(4), QStringLiteral("Flags"));
        const auto agent = db.FindAgent(QStringLiteral("A01"));
        QVERIFY(agent);
        QVERIFY(agent->Flags.isEmpty());
        QCOMPARE(agent->Nome, QStringLiteral("Rossi"));
    }
    // A field spelt in another case counts as the Flags field.
    QTemporaryDir other;
    WriteSqliteFile(
        QDir(other.path()).filePath(QStringLiteral("Users.mdb")),
        {QStringLiteral("CREATE TABLE Users (Agente TEXT, Password TEXT, FLAGS TEXT, Nome TEXT)")});
    AgentsDatabase db;
    db.Open(other.path(), false);
    QCOMPARE(db.database().record(QStringLiteral("Users")).count(), 4);
}

void tst_AgentsDatabase::hashesPlainPasswords()
{
    const QString alreadyHashed = PasswordHash::Hash(QStringLiteral("terzo"));
    WriteSqliteFile(FilePath(),
                    {UsersTable, QStringLiteral("INSERT INTO Users VALUES ('A01', 'Primo', 'a', NULL)"),
                     QStringLiteral("INSERT INTO Users VALUES ('A02', NULL, 'b', NULL)"),
                     QStringLiteral("INSERT INTO Users VALUES ('A03', '%1', 'c', NULL)").arg(alreadyHashed),
                     QStringLiteral("INSERT INTO Users VALUES ('A04', 'Primo', 'd', NULL)")});
    AgentsDatabase db;
    db.Open(m_dir->path(), false);
    const QStringList stored =
        ReadColumn(FilePath(), QStringLiteral("SELECT Password FROM Users ORDER BY rowid"));
    QCOMPARE(stored.size(), 4);
    QVERIFY(!stored.join(QLatin1Char(' ')).contains(QLatin1String("Primo")));
    QVERIFY(PasswordHash::Verify(stored[0], QStringLiteral("PRIMO")));
    QCOMPARE(stored[1], QStringLiteral("<null>"));
    QCOMPARE(stored[2], alreadyHashed);
    QVERIFY(stored[3] != stored[0]);
    QVERIFY(PasswordHash::Verify(db.FindAgent(QStringLiteral("A04"))->Password, QStringLiteral("primo")));
    QVERIFY(db.FindAgent(QStringLiteral("A02"))->Password.isNull());
}

void tst_AgentsDatabase::findsAgentsIgnoringCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("same") << "A01"
                          << "A01";
    QTest::newRow("lower") << "a01"
                           << "A01";
    QTest::newRow("mixed") << "B02"
                           << "b02";
    QTest::newRow("accented") << QStringLiteral("CITTÀ") << QStringLiteral("Città");
    QTest::newRow("shorter") << "A0" << QString();
    QTest::newRow("trailing blank") << "A01 " << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("wildcard") << "A%" << QString();
}

void tst_AgentsDatabase::findsAgentsIgnoringCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    AgentsDatabase db;
    db.Open(m_dir->path(), true);
    db.AddAgent(QStringLiteral("A01"), QStringLiteral("x"), QStringLiteral("Rossi"), QStringLiteral("101"));
    db.AddAgent(QStringLiteral("b02"), QStringLiteral("y"), QStringLiteral("Bianchi"));
    db.AddAgent(QStringLiteral("Città"), QStringLiteral("z"), QStringLiteral("Verdi"));
    const auto agent = db.FindAgent(typed);
    QCOMPARE(agent.has_value(), !stored.isNull());
    if (agent)
        QCOMPARE(agent->Agente, stored);
}

void tst_AgentsDatabase::prefersExactSpelling()
{
    // An imported file may already hold codes differing only in case.
    WriteSqliteFile(FilePath(),
                    {UsersTable, QStringLiteral("INSERT INTO Users VALUES ('x1', NULL, 'lower', NULL)"),
                     QStringLiteral("INSERT INTO Users VALUES ('X1', NULL, 'upper', NULL)")});
    AgentsDatabase db;
    db.Open(m_dir->path(), false);
    QCOMPARE(db.FindAgent(QStringLiteral("X1"))->Nome, QStringLiteral("upper"));
    QCOMPARE(db.FindAgent(QStringLiteral("x1"))->Nome, QStringLiteral("lower"));
}

void tst_AgentsDatabase::refusesCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << "" << QString() << true;
    QTest::newRow("dot") << "." << QString() << true;
    QTest::newRow("dot dot") << ".." << QString() << true;
    QTest::newRow("slash") << "a/b" << QString() << true;
    QTest::newRow("backslash") << "a\\b" << QString() << true;
    QTest::newRow("climbing") << "../etc" << QString() << true;
    QTest::newRow("tab") << "A\t1" << QString() << true;
    QTest::newRow("newline") << "A1\n" << QString() << true;
    QTest::newRow("delete char") << QStringLiteral("A1\x7f") << QString() << true;
    QTest::newRow("same as existing") << "A01" << QString() << true;
    QTest::newRow("existing in other case") << "a01" << QString() << true;
    QTest::newRow("rename onto other agent") << "A01"
                                             << "B02" << true;
    QTest::newRow("rename onto other agent, other case") << "a01"
                                                         << "B02" << true;
    QTest::newRow("new code") << "A03" << QString() << false;
    QTest::newRow("three dots") << "..." << QString() << false;
    QTest::newRow("own code in other case") << "a01"
                                            << "A01" << false;
    QTest::newRow("own code unchanged") << "B02"
                                        << "B02" << false;
}

void tst_AgentsDatabase::refusesCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, storedCode);
    QFETCH(bool, refused);
    AgentsDatabase db;
    db.Open(m_dir->path(), true);
    db.AddAgent(QStringLiteral("A01"), QStringLiteral("x"), QStringLiteral("Rossi"));
    db.AddAgent(QStringLiteral("B02"), QStringLiteral("y"), QStringLiteral("Bianchi"));
    const QString refusal = db.CodeRefusal(code, storedCode);
    QCOMPARE(!refusal.isEmpty(), refused);
    if (storedCode.isNull()) {
        bool thrown = false;
        try {
            db.AddAgent(code, QStringLiteral("p"), QStringLiteral("n"));
        } catch (const ObjectError& e) {
            thrown = true;
            QCOMPARE(e.description(), refusal);
        }
        QCOMPARE(thrown, refused);
        QCOMPARE(db.AgentCodes().size(), refused ? 2 : 3);
    }
}

void tst_AgentsDatabase::savesFlags()
{
    AgentsDatabase db;
    db.Open(m_dir->path(), true);
    db.AddAgent(QStringLiteral("A01"), QStringLiteral("x"), QStringLiteral("Rossi"), QStringLiteral("1"));
    db.AddAgent(QStringLiteral("A02"), QStringLiteral("x"), QStringLiteral("Bianchi"), QStringLiteral("1"));
    QVERIFY(db.SaveFlags(QStringLiteral("a01"), QStringLiteral("0101")));
    QVERIFY(!db.SaveFlags(QStringLiteral("A03"), QStringLiteral("1")));
    QCOMPARE(ReadColumn(FilePath(), QStringLiteral("SELECT Flags FROM Users ORDER BY rowid")),
             (QStringList{u"0101"_s, u"1"_s}));
}

void tst_AgentsDatabase::keepsTheRollbackJournal()
{
    // Put in WAL mode by someone else: back to the journal network shares and the office handle.
    WriteSqliteFile(FilePath(), {UsersTable, QStringLiteral("PRAGMA journal_mode = WAL")});
    QCOMPARE(ReadColumn(FilePath(), QStringLiteral("PRAGMA journal_mode")), QStringList{u"wal"_s});
    {
        AgentsDatabase db;
        db.Open(m_dir->path(), false);
        QVERIFY(db.IsWritable());
    }
    QCOMPARE(ReadColumn(FilePath(), QStringLiteral("PRAGMA journal_mode")), QStringList{u"delete"_s});
}

void tst_AgentsDatabase::historyOfAnEarlierRunGainsTheLastGoodTime()
{
    // The history table as earlier runs made it, without the time of the last good session.
    WriteSqliteFile(
        FilePath(),
        {UsersTable, QStringLiteral("INSERT INTO Users (Agente) VALUES ('A01')"),
         QStringLiteral("CREATE TABLE AgentHistory (Agente VARCHAR(50) PRIMARY KEY, LastLogin TEXT, "
                        "LastSentAt TEXT, LastSentName TEXT, LastSentSize INTEGER, LastReceivedAt "
                        "TEXT, LastReceivedName TEXT, LastReceivedSize INTEGER, Outcome TEXT, "
                        "OutcomeAt TEXT) WITHOUT ROWID"),
         QStringLiteral("INSERT INTO AgentHistory (Agente, Outcome, OutcomeAt) VALUES "
                        "('A01', 'Interrotto', '2027-01-01T20:00:00.000Z')")});
    const QDateTime good = QDateTime::currentDateTime();
    {
        AgentsDatabase db;
        db.Open(m_dir->path(), false);
        QVERIFY(db.history().IsStored());
        QCOMPARE(db.history().Find(QStringLiteral("A01"))->outcome, AgentHistory::Outcome::Interrotto);
        QVERIFY(!db.history().Find(QStringLiteral("A01"))->lastGoodAt.isValid());
        QVERIFY(db.history().RecordOutcome(QStringLiteral("A01"), AgentHistory::Outcome::OK, good));
        QVERIFY(db.history().RecordOutcome(QStringLiteral("A01"), AgentHistory::Outcome::PasswordErrata,
                                           good.addSecs(60)));
        QVERIFY(db.history().FlushAndWait(5000));
    }
    AgentsDatabase db;
    db.Open(m_dir->path(), false);
    const AgentHistory::Entry entry = *db.history().Find(QStringLiteral("A01"));
    QCOMPARE(entry.outcome, AgentHistory::Outcome::PasswordErrata);
    QCOMPARE(entry.lastGoodAt.toMSecsSinceEpoch(), good.toMSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(tst_AgentsDatabase)
#include "tst_AgentsDatabase.moc"

void tst_AgentsDatabase::foreignHistoryTableLeavesAgentsUsable()
{
    // A table of that name made by someone else: the agents still open, only no history is kept.
    WriteSqliteFile(FilePath(), {UsersTable, QStringLiteral("INSERT INTO Users (Agente) VALUES ('A01')"),
                                 QStringLiteral("CREATE TABLE AgentHistory (Something TEXT)")});
    AgentsDatabase db;
    db.Open(m_dir->path(), false);
    QVERIFY(db.IsOpen());
    QVERIFY(db.FindAgent(QStringLiteral("A01")));
    QVERIFY(!db.history().IsAttached());
    QVERIFY(!db.history().RecordLogin(QStringLiteral("A01"), QDateTime::currentDateTime()));
    QVERIFY(!db.history().Find(QStringLiteral("A01")));
    QCOMPARE(db.database().record(QStringLiteral("AgentHistory")).count(), 1); // left as it was
    QSqlQuery rename(db.database());
    QVERIFY2(rename.exec(QStringLiteral("UPDATE Users SET Agente = 'A02'")),
             qPrintable(rename.lastError().text()));
}

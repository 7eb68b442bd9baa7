#include "agents/MailboxFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_MailboxFolders : public QObject
{
    Q_OBJECT

private slots:
    void creates_data();
    void creates();
    void refusesUnsafeCodes_data();
    void refusesUnsafeCodes();
    void removesLinkNotItsTarget();
};

void tst_MailboxFolders::creates_data()
{
    QTest::addColumn<bool>("withSubfolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("full mailbox") << true << QStringList{u"inbox"_s, u"outbox"_s, u"temp"_s};
    QTest::newRow("folder only") << false << QStringList();
}

void tst_MailboxFolders::creates()
{
    QFETCH(bool, withSubfolders);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QStringList log;
    const MailboxFolders boxes(dir.path(), [&](const QString& line) { log << line; });
    QVERIFY(boxes.Create(u"ftp"_s, withSubfolders));
    QCOMPARE(QDir(dir.filePath(u"ftp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
    QVERIFY(log.isEmpty());
}

void tst_MailboxFolders::refusesUnsafeCodes_data()
{
    QTest::addColumn<QString>("usersPath");
    QTest::addColumn<QString>("code");
    QTest::newRow("parent") << "Users"
                            << "..";
    QTest::newRow("itself") << "Users"
                            << ".";
    QTest::newRow("nested") << "Users"
                            << "a/b";
    QTest::newRow("no UsersPath") << ""
                                  << "A01";
}

void tst_MailboxFolders::refusesUnsafeCodes()
{
    QFETCH(QString, usersPath);
    QFETCH(QString, code);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"Users/a/inbox"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"Users/A01"_s));
    const QString root = usersPath.isEmpty() ? QString() : dir.filePath(usersPath);
    QStringList log;
    const MailboxFolders boxes(root, [&](const QString& line) { log << line; });
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY(!boxes.Create(code));
    QVERIFY(!boxes.Remove(code));
    QCOMPARE(boxes.Rename(code, u"Z9"_s), MailboxFolders::RenameResult::Failed);
    QCOMPARE(log.size(), 3);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(QFileInfo(dir.filePath(u"Users/a/inbox"_s)).isDir());
    QVERIFY(QFileInfo(dir.filePath(u"Users/A01"_s)).isDir());
}

void tst_MailboxFolders::removesLinkNotItsTarget()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"Users"_s));
    QVERIFY(QDir(dir.path()).mkpath(u"elsewhere/keep"_s));
    QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), dir.filePath(u"Users/A01"_s)));
    const MailboxFolders boxes(dir.filePath(u"Users"_s));
    QVERIFY(boxes.Remove(u"a01"_s));
    QVERIFY(!QFileInfo(dir.filePath(u"Users/A01"_s)).exists());
    QVERIFY(QFileInfo(dir.filePath(u"elsewhere/keep"_s)).isDir());
}

QTEST_GUILESS_MAIN(tst_MailboxFolders)
#include "tst_MailboxFolders.moc"

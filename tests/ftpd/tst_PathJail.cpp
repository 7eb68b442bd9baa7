// The virtual-to-local mapping: "..", separators, letter case, symbolic links, odd names.
#include "ftpd/PathJail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ftpd::PathJail;

class tst_PathJail final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalize_data();
    void normalize();
    void resolve_data();
    void resolve();
    void noHomeMeansNoAccess_data();
    void noHomeMeansNoAccess();

private:
    QTemporaryDir m_root;
    QString m_home;
};

void tst_PathJail::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_home = m_root.filePath(QStringLiteral("home"));
    const QString outside = m_root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_home + QStringLiteral("/temp/deep")) && QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(m_home + QStringLiteral("/Inbox")));
    QFile packet(m_home + QStringLiteral("/temp/pktPC.zip"));
    QVERIFY(packet.open(QIODevice::WriteOnly));
    packet.close();
    QVERIFY(QFile::link(outside, m_home + QStringLiteral("/out")));
    QVERIFY(QFile::link(outside + QStringLiteral("/missing"), m_home + QStringLiteral("/dangling")));
    QVERIFY(QFile::link(m_home + QStringLiteral("/temp"), m_home + QStringLiteral("/inside")));
    QVERIFY(QFile::link(QStringLiteral(".."), m_home + QStringLiteral("/temp/up")));
    QVERIFY(QFile::link(QStringLiteral("../.."), m_home + QStringLiteral("/temp/upup")));
    QVERIFY(QFile::link(m_home + QStringLiteral("/temp/pktPC.zip"), outside + QStringLiteral("/back")));
    QVERIFY(QFile::link(QStringLiteral("pktPC.zip"), m_home + QStringLiteral("/temp/pkt.lnk")));
}

void tst_PathJail::normalize_data()
{
    QTest::addColumn<QString>("cwd");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << "/"
                              << "Temp/x.zip"
                              << "/Temp/x.zip";
    QTest::newRow("relative in folder") << "/Temp"
                                        << "x.zip"
                                        << "/Temp/x.zip";
    QTest::newRow("absolute ignores cwd") << "/Temp"
                                          << "/LOCK.LCK"
                                          << "/LOCK.LCK";
    QTest::newRow("dot-dot stops at root") << "/a"
                                           << "../../../etc/passwd"
                                           << "/etc/passwd";
    QTest::newRow("backslashes are separators") << "/"
                                                << "..\\..\\x"
                                                << "/x";
    QTest::newRow("dots and doubled slashes") << "/"
                                              << "a/./b//c/.."
                                              << "/a/b";
    QTest::newRow("empty is cwd") << "/Temp"
                                  << ""
                                  << "/Temp";
    QTest::newRow("spaces kept") << "/"
                                 << " a b "
                                 << "/ a b ";
    QTest::newRow("NUL refused") << "/" << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QString();
    QTest::newRow("overlong name refused") << "/" << QString(256, u'n') << QString();
    QTest::newRow("overlong path refused")
        << "/" << QStringList(QStringList(1000, QStringLiteral("abcd"))).join(u'/') << QString();
}

void tst_PathJail::normalize()
{
    QFETCH(QString, cwd);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const std::optional<QString> result = PathJail::NormalizeVirtual(cwd, path);
    QCOMPARE(result.value_or(QString()), expected);
}

void tst_PathJail::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("local"); // relative to home; "-" = not checked
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("entry"); // the entry itself, when it differs from local
    const int ok = int(PathJail::Status::Ok);
    const int outside = int(PathJail::Status::Outside);
    QTest::newRow("exact") << "/temp/pktPC.zip" << ok << "temp/pktPC.zip" << true << QString();
    QTest::newRow("letter case of folder and file")
        << "/Temp/PKTPC.ZIP" << ok << "temp/pktPC.zip" << true << QString();
    QTest::newRow("new file keeps its name in the found folder")
        << "/TEMP/New.zip" << ok << "temp/New.zip" << false << QString();
    QTest::newRow("missing folder") << "/nothere/x" << ok << "nothere/x" << false << QString();
    QTest::newRow("dot-dot at root") << "/../../temp" << ok << "temp" << true << QString();
    QTest::newRow("root") << "/" << ok << "" << true << QString();
    QTest::newRow("link inside the home")
        << "/inside/pktPC.zip" << ok << "temp/pktPC.zip" << true << QString();
    QTest::newRow("link to a folder outside") << "/out" << outside << "-" << false << QString();
    QTest::newRow("through a link outside") << "/out/new.txt" << outside << "-" << false << QString();
    QTest::newRow("letter case of a link outside") << "/OUT/x" << outside << "-" << false << QString();
    QTest::newRow("dangling link outside") << "/dangling" << outside << "-" << false << QString();
    QTest::newRow("relative link climbing out") << "/temp/upup/x" << outside << "-" << false << QString();
    QTest::newRow("relative link to the home") << "/temp/up" << ok << "" << true << "temp/up";
    QTest::newRow("link to a file inside")
        << "/TEMP/PKT.LNK" << ok << "temp/pktPC.zip" << true << "temp/pkt.lnk";
    QTest::newRow("link outside pointing back in") << "/out/back" << outside << "-" << false << QString();
}

void tst_PathJail::resolve()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, local);
    QFETCH(bool, exists);
    QFETCH(QString, entry);
    const PathJail::Result result = PathJail::Resolve(m_home, QStringLiteral("/"), path);
    QCOMPARE(int(result.status), status);
    if (status != int(PathJail::Status::Ok))
        return;
    const QString home = QFileInfo(m_home).canonicalFilePath();
    QCOMPARE(result.localPath, local.isEmpty() ? home : home + u'/' + local);
    QCOMPARE(result.exists, exists);
    QCOMPARE(result.entryPath, entry.isEmpty() ? result.localPath : home + u'/' + entry);
}

void tst_PathJail::noHomeMeansNoAccess_data()
{
    QTest::addColumn<QString>("home");
    QTest::newRow("none") << QString();
    QTest::newRow("missing folder") << QStringLiteral("/nonexistent/velmaris-home");
}

void tst_PathJail::noHomeMeansNoAccess()
{
    QFETCH(QString, home);
    QCOMPARE(PathJail::Resolve(home, QStringLiteral("/"), QStringLiteral("x")).status,
             PathJail::Status::NoHome);
}

QTEST_GUILESS_MAIN(tst_PathJail)
#include "tst_PathJail.moc"

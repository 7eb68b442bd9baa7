#include "ftp/PortHolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Who listens on a port: from a process file system laid out as a folder (the kernel's table
// format, processes with and without readable descriptors), and from the real one.
class tst_PortHolder final : public QObject
{
    Q_OBJECT

    static void Write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    void fromTheSocketTables_data()
    {
        QTest::addColumn<QByteArray>("tcp");
        QTest::addColumn<QByteArray>("tcp6");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("program"); // empty: the process is not readable
        const QByteArray head =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            "timeout inode\n";
        const QByteArray listening4 =
            "   0: 0100007F:0015 00000000:0000 0A 00000000:00000000 00:00000000 00000000  "
            "   0        0 4242 1 0000000058923680 100 0 0 10 0\n";
        const QByteArray connected4 =
            "   1: 0100007F:0015 0100007F:D431 01 00000000:00000000 00:00000000 00000000  "
            "   0        0 4343 1 0000000058923680 20 4 30 10 -1\n";
        const QByteArray listening6 =
            "   0: 00000000000000000000000000000000:0015 00000000000000000000000000000000:0000 0A "
            "00000000:00000000 00:00000000 00000000     0        0 4242 1 00000000f2de0d18 100 0 0 "
            "10 0\n";
        QTest::newRow("IPv4 listener") << head + listening4 << head << true << QStringLiteral("vsftpd");
        QTest::newRow("IPv6 listener") << head << head + listening6 << true << QStringLiteral("vsftpd");
        QTest::newRow("only a connection on the port") << head + connected4 << head << false << QString();
        QTest::newRow("listener of an unreadable process")
            << head + QByteArray(listening4).replace(" 4242 ", " 5555 ") << head << true << QString();
    }
    void fromTheSocketTables()
    {
        QFETCH(QByteArray, tcp);
        QFETCH(QByteArray, tcp6);
        QFETCH(bool, found);
        QFETCH(QString, program);
        QTemporaryDir proc;
        Write(proc.filePath(QStringLiteral("net/tcp")), tcp);
        Write(proc.filePath(QStringLiteral("net/tcp6")), tcp6);
        Write(proc.filePath(QStringLiteral("812/comm")), "vsftpd\n");
        QDir().mkpath(proc.filePath(QStringLiteral("812/fd")));
        QVERIFY(QFile::link(QStringLiteral("socket:[4242]"), proc.filePath(QStringLiteral("812/fd/3"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), proc.filePath(QStringLiteral("812/fd/0"))));

        const std::optional<PortHolder> holder = PortHolder::Find(21, proc.path());
        QCOMPARE(holder.has_value(), found);
        if (!found)
            return;
        QCOMPARE(holder->program, program);
        QCOMPARE(holder->pid, program.isEmpty() ? 0 : 812);
        QCOMPARE(holder->uid, 0u);
        QCOMPARE(holder->user, QStringLiteral("root"));
        QVERIFY(!PortHolder::Find(22, proc.path()));
    }

    void thisProcessOnTheRealSystem()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const std::optional<PortHolder> holder = PortHolder::Find(server.serverPort());
        QVERIFY(holder);
        QCOMPARE(holder->pid, QCoreApplication::applicationPid());
        QCOMPARE(holder->uid, static_cast<uint>(::getuid()));
        QVERIFY(QCoreApplication::applicationName().startsWith(holder->program));
    }
};

QTEST_GUILESS_MAIN(tst_PortHolder)
#include "tst_PortHolder.moc"

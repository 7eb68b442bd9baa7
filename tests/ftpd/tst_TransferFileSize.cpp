// The size of the file a transfer opened and its restart point, as the host reads them when the
// transfer's "150" goes out.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ftpd;

class tst_TransferFileSize final : public QObject
{
    Q_OBJECT

private slots:
    void sizeAtTheOpening_data();
    void sizeAtTheOpening();
};

namespace {

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void tst_TransferFileSize::sizeAtTheOpening_data()
{
    QTest::addColumn<QStringList>("curl"); // %U: the URL of temp/, %L: a local 500-byte file
    QTest::addColumn<bool>("replaceAtOpening");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("offset");
    QTest::newRow("download") << QStringList{QStringLiteral("%Upacket.zip")} << false << qint64(1234)
                              << qint64(0);
    QTest::newRow("empty file") << QStringList{QStringLiteral("%Uempty.zip")} << false << qint64(0)
                                << qint64(0);
    QTest::newRow("resumed download: the whole file")
        << QStringList{QStringLiteral("-C"), QStringLiteral("1000"), QStringLiteral("%Upacket.zip")} << false
        << qint64(1234) << qint64(1000);
    // Another connection empties the folder and builds the packet again right after the opening.
    QTest::newRow("download replaced meanwhile")
        << QStringList{QStringLiteral("%Upacket.zip")} << true << qint64(1234) << qint64(0);
    QTest::newRow("new upload") << QStringList{QStringLiteral("-T"), QStringLiteral("%L"),
                                               QStringLiteral("%Unew.zip")}
                                << false << qint64(0) << qint64(0);
    QTest::newRow("append") << QStringList{QStringLiteral("--append"), QStringLiteral("-T"),
                                           QStringLiteral("%L"), QStringLiteral("%Upacket.zip")}
                            << false << qint64(1234) << qint64(0);
}

void tst_TransferFileSize::sizeAtTheOpening()
{
    QFETCH(QStringList, curl);
    QFETCH(bool, replaceAtOpening);
    QFETCH(qint64, size);
    QFETCH(qint64, offset);
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/temp")));
    const QByteArray packet(1234, 'p');
    QVERIFY(Write(home + QStringLiteral("/temp/packet.zip"), packet));
    QVERIFY(Write(home + QStringLiteral("/temp/empty.zip"), {}));
    QVERIFY(Write(root.filePath(QStringLiteral("local.bin")), QByteArray(500, 'l')));

    RecordingHandler handler;
    handler.homeDir = home;
    handler.passwords = {{QStringLiteral("alice"), QStringLiteral("secret")}};
    if (replaceAtOpening) {
        handler.onOpening = [&](FtpUser&) {
            QFile::remove(home + QStringLiteral("/temp/packet.zip"));
            QVERIFY(Write(home + QStringLiteral("/temp/packet.zip"), QByteArray(99, 'n')));
        };
    }
    FtpServer server(&handler);
    server.SetListenAddress(QHostAddress::LocalHost);
    server.SetPort(0);
    server.Start();

    const QString url = QStringLiteral("ftp://alice:secret@127.0.0.1:%1/temp/").arg(server.ServerPort());
    const QString received = root.filePath(QStringLiteral("received.bin"));
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-o"), received};
    for (const QString& argument : std::as_const(curl))
        arguments.append(QString(argument)
                             .replace(QStringLiteral("%U"), url)
                             .replace(QStringLiteral("%L"), root.filePath(QStringLiteral("local.bin"))));
    const ClientRun run = RunClient(QStringLiteral("curl"), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(handler.openedSizes, QList<qint64>{size});
    QCOMPARE(handler.openedOffsets, QList<qint64>{offset});
    if (replaceAtOpening) {
        // What was announced is what was sent: the file opened, not the one there now.
        QFile file(received);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), packet);
    }
}

QTEST_GUILESS_MAIN(tst_TransferFileSize)
#include "tst_TransferFileSize.moc"

#include "ftp/ResponseHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The size the "150" reply announces: the file the device names under its home folder.
class tst_FileSizeUnder final : public QObject
{
    Q_OBJECT
private slots:
    void size_data()
    {
        QTest::addColumn<QString>("home"); // relative to the fixture, "-" for none
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<qint64>("size");
        QTest::newRow("packet") << QStringLiteral("A01") << QStringLiteral("/Temp/pktPC.zip") << qint64(1234);
        QTest::newRow("other letter case")
            << QStringLiteral("A01") << QStringLiteral("/temp/PKTPC.ZIP") << qint64(1234);
        QTest::newRow("empty file") << QStringLiteral("A01") << QStringLiteral("/LOCK.LCK") << qint64(0);
        QTest::newRow("missing") << QStringLiteral("A01") << QStringLiteral("/Temp/none.zip") << qint64(-1);
        QTest::newRow("folder") << QStringLiteral("A01") << QStringLiteral("/Temp") << qint64(-1);
        QTest::newRow("climbing out")
            << QStringLiteral("A01") << QStringLiteral("/../B02/secret.txt") << qint64(-1);
        QTest::newRow("no home") << QStringLiteral("-") << QStringLiteral("/Temp/pktPC.zip") << qint64(-1);
    }
    void size()
    {
        QFETCH(QString, home);
        QFETCH(QString, filePath);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("A01/Temp")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("B02")));
        for (const auto& [path, bytes] : {std::pair{QStringLiteral("A01/Temp/pktPC.zip"), 1234},
                                          std::pair{QStringLiteral("A01/LOCK.LCK"), 0},
                                          std::pair{QStringLiteral("B02/secret.txt"), 10}}) {
            QFile file(dir.path() + u'/' + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
        const QString homeDir = home == u"-" ? QString() : dir.path() + u'/' + home;
        QCOMPARE(ResponseHandler::FileSizeUnder(homeDir, filePath), size);
    }
};

QTEST_GUILESS_MAIN(tst_FileSizeUnder)
#include "tst_FileSizeUnder.moc"

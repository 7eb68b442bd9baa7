// Names the host keeps out of the clients' view: never listed, and every command on them, in any
// spelling or through a link, answered as for a name that does not exist.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpServer.h"
#include "ftpd/HiddenNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ftpd;

class tst_HiddenNames final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void answeredAsMissing_data();
    void answeredAsMissing();
    void listingsLeaveItOut_data();
    void listingsLeaveItOut();
    void nothingIsMadeInItsPlace_data();
    void nothingIsMadeInItsPlace();

private:
    QString Home(const QString& name) const { return m_root->filePath(QStringLiteral("home/") + name); }
    // Logs in and answers the reply to each command in turn.
    QStringList Commands(const QByteArrayList& commands);
    // The data a listing command sends.
    QString Listing(const QByteArray& command);
    QStringList Kept() const { return QDir(Home(QStringLiteral("recupero"))).entryList(QDir::Files); }

    std::unique_ptr<QTemporaryDir> m_root;
    RecordingHandler m_handler;
    std::unique_ptr<FtpServer> m_server;
    RawControl m_control;
};

void tst_HiddenNames::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(Home(QStringLiteral("recupero"))) && QDir().mkpath(Home(QStringLiteral("temp")))
            && QDir().mkpath(Home(QStringLiteral(".lavoro-1"))));
    for (const QString& file : {QStringLiteral("recupero/kept.zip"), QStringLiteral("temp/pktPC.zip"),
                                QStringLiteral(".lavoro-1/piano")}) {
        QFile f(Home(file));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("zip") == 3);
    }
    QVERIFY(QFile::link(QStringLiteral("../recupero"), Home(QStringLiteral("temp/lnk"))));
    QVERIFY(QFile::link(QStringLiteral("../recupero/kept.zip"), Home(QStringLiteral("temp/kept.lnk"))));
    m_handler = RecordingHandler();
    m_handler.homeDir = Home(QString());
    m_handler.passwords = {{QStringLiteral("alice"), QStringLiteral("secret")}};
    m_server = std::make_unique<FtpServer>(&m_handler);
    m_server->SetHiddenNames(HiddenNames({QStringLiteral("Recupero"), QStringLiteral(".lavoro-*")}));
    m_server->SetListenAddress(QHostAddress::LocalHost);
    m_server->SetPort(0);
    m_server->Start();
    QVERIFY(m_control.Connect(m_server->ServerPort()));
    QVERIFY(m_control.Reply().startsWith(u"220"));
    QCOMPARE(Commands({"USER alice", "PASS secret", "TYPE I"}).first().left(3), QStringLiteral("331"));
}

void tst_HiddenNames::cleanup()
{
    m_control.Socket().abort();
    m_server->Stop();
    m_server.reset();
    m_root.reset();
}

QStringList tst_HiddenNames::Commands(const QByteArrayList& commands)
{
    QStringList replies;
    for (const QByteArray& command : commands) {
        m_control.Send(command);
        replies.append(m_control.Reply());
    }
    return replies;
}

QString tst_HiddenNames::Listing(const QByteArray& command)
{
    const QString epsv = Commands({"EPSV"}).first();
    QTcpSocket data;
    data.connectToHost(QStringLiteral("127.0.0.1"),
                       epsv.section(QStringLiteral("|||"), 1).section(u'|', 0, 0).toUShort());
    if (!data.waitForConnected(5000))
        return QStringLiteral("no data connection");
    m_control.Send(command);
    const QString opening = m_control.Reply();
    QByteArray bytes;
    while (data.state() == QAbstractSocket::ConnectedState && data.waitForReadyRead(5000))
        bytes += data.readAll();
    bytes += data.readAll();
    const QString closing = m_control.Reply();
    if (!opening.startsWith(u"150") || !closing.startsWith(u"226"))
        return opening + closing;
    return QString::fromUtf8(bytes);
}

void tst_HiddenNames::answeredAsMissing_data()
{
    QTest::addColumn<QByteArray>("command"); // %1: a hidden path, or one that does not exist
    QTest::addColumn<QByteArray>("hidden");
    QTest::addColumn<QByteArray>("missing");
    const QByteArrayList commands{"CWD",  "SIZE", "MDTM", "RETR", "DELE", "RNFR", "RMD",
                                  "LIST", "NLST", "MLSD", "MLST", "STAT", "STOR", "APPE"};
    for (const QByteArray& command : commands) {
        // A file of that name could be made where none exists (see below).
        if (command != "STOR" && command != "APPE")
            QTest::addRow("%s folder", command.constData())
                << command + " %1" << QByteArray("/recupero") << QByteArray("/nessuno");
        QTest::addRow("%s file", command.constData())
            << command + " %1" << QByteArray("/RECUPERO/kept.zip") << QByteArray("/nessuno/kept.zip");
    }
    QTest::newRow("relative, other letter case")
        << QByteArray("SIZE %1") << QByteArray("ReCuPeRo/kept.zip") << QByteArray("nessuno/kept.zip");
    QTest::newRow("climbing back to it")
        << QByteArray("CWD %1") << QByteArray("temp/../recupero") << QByteArray("temp/../nessuno");
    QTest::newRow("through a link to its folder")
        << QByteArray("RETR %1") << QByteArray("/temp/lnk/kept.zip") << QByteArray("/temp/nessuno/kept.zip");
    QTest::newRow("link to a file in it")
        << QByteArray("DELE %1") << QByteArray("/temp/kept.lnk") << QByteArray("/temp/nessuno.zip");
    QTest::newRow("a work folder, by its name's start")
        << QByteArray("RETR %1") << QByteArray("/.LAVORO-1/piano") << QByteArray("/.nessuno-1/piano");
    QTest::newRow("new folder in it")
        << QByteArray("MKD %1") << QByteArray("/recupero/nuova") << QByteArray("/nessuno/nuova");
}

void tst_HiddenNames::answeredAsMissing()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, hidden);
    QFETCH(QByteArray, missing);
    const QStringList replies =
        Commands({QByteArray(command).replace("%1", hidden), QByteArray(command).replace("%1", missing)});
    QVERIFY2(replies[0].front() == u'4' || replies[0].front() == u'5', qPrintable(replies[0]));
    QCOMPARE(replies[0], replies[1]);
    QCOMPARE(Kept(), QStringList{QStringLiteral("kept.zip")});
    QVERIFY(QFile::exists(Home(QStringLiteral("temp/kept.lnk"))));
}

void tst_HiddenNames::listingsLeaveItOut_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("shown"); // a name the listing must hold
    QTest::newRow("LIST") << QByteArray("LIST") << "temp";
    QTest::newRow("NLST") << QByteArray("NLST /") << "temp";
    QTest::newRow("MLSD") << QByteArray("MLSD /") << "temp";
    QTest::newRow("STAT") << QByteArray("STAT /") << "temp";
    QTest::newRow("links to it") << QByteArray("LIST -la /temp") << "pktPC.zip";
}

void tst_HiddenNames::listingsLeaveItOut()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, shown);
    const QString listing = command.startsWith("STAT") ? Commands({command}).first() : Listing(command);
    QVERIFY2(listing.contains(shown), qPrintable(listing));
    for (const QString& name :
         {QStringLiteral("recupero"), QStringLiteral("lnk"), QStringLiteral("kept"), QStringLiteral("lavoro")})
        QVERIFY2(!listing.contains(name, Qt::CaseInsensitive), qPrintable(listing));
}

// Where a name that does not exist could be made, a hidden one is refused, so nothing replaces
// or joins what it holds.
void tst_HiddenNames::nothingIsMadeInItsPlace_data()
{
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("MKD") << QByteArrayList{"MKD /recupero"} << "550";
    QTest::newRow("STOR") << QByteArrayList{"STOR /Recupero"} << "553";
    QTest::newRow("RNTO") << QByteArrayList{"RNFR /temp/pktPC.zip", "RNTO /recupero"} << "550";
    QTest::newRow("RNTO into it") << QByteArrayList{"RNFR /temp/pktPC.zip", "RNTO /recupero/pktPC.zip"}
                                  << "550";
}

void tst_HiddenNames::nothingIsMadeInItsPlace()
{
    QFETCH(QByteArrayList, commands);
    QFETCH(QString, refusal);
    QVERIFY(Commands({"EPSV"}).first().startsWith(u"229")); // STOR gets as far as it can
    QCOMPARE(Commands(commands).last().left(3), refusal);
    QCOMPARE(Kept(), QStringList{QStringLiteral("kept.zip")});
    QVERIFY(QFile::exists(Home(QStringLiteral("temp/pktPC.zip"))));
}

QTEST_GUILESS_MAIN(tst_HiddenNames)
#include "tst_HiddenNames.moc"

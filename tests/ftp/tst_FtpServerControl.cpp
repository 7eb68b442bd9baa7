#include "ftp/FtpServerControl.h"

#include "ftpd/FtpEventHandler.h"
#include "ftpd/FtpServer.h"
#include "host/HostContext.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The control logic never calls the handler; the server needs one all the same.
class NoEvents final : public ftpd::FtpEventHandler
{
public:
    void LoginPassword(ftpd::FtpUser&, const QString&, const QString&, int& action) override { action = 0; }
    void TransferComplete(ftpd::FtpUser&, bool) override {}
    void Disconnected(ftpd::FtpUser&) override {}
    void Response(ftpd::FtpUser&, QString&) override {}
};

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class tst_FtpServerControl final : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<HostContext> m_context;
    NoEvents m_events;
    std::unique_ptr<ftpd::FtpServer> m_server;
    std::unique_ptr<FtpServerControl> m_control;
    QTcpServer m_page; // a what-is-my-IP page on 127.0.0.1
    QString m_pageAddress;
    bool m_holdAnswers = false; // a page that is slow to answer
    QList<QPointer<QTcpSocket>> m_held;
    quint16 m_port = 0;

    void Answer(QTcpSocket* socket)
    {
        socket->write("HTTP/1.0 200 OK\r\n\r\n<body>Current IP Address: " + m_pageAddress.toLatin1() +
                      "</body>");
        socket->disconnectFromHost();
    }

    void ReleaseAnswers()
    {
        m_holdAnswers = false;
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {}))
            if (socket)
                Answer(socket);
    }

    void WriteSettingsText(const QByteArray& general)
    {
        QFile ini(m_profile->path() + QStringLiteral("/Velmaris.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\n" + general);
    }

    void WriteSettings(const QString& wanUrl)
    {
        WriteSettingsText("FtpBindIP=127.0.0.1\nWanIPUrl=" + wanUrl.toUtf8() + "\n");
    }

    QStringList Messages() const
    {
        QStringList messages;
        const QStringList lines = m_context->logLines();
        for (const QString& line : lines)
            messages.append(line.section(QStringLiteral(": "), 1));
        return messages;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_page.listen(QHostAddress::LocalHost, 0));
        connect(&m_page, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_page.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (m_holdAnswers)
                    m_held.append(socket);
                else
                    Answer(socket);
            });
        });
    }

    void init()
    {
        m_pageAddress = QStringLiteral("198.51.100.7");
        m_profile = std::make_unique<QTemporaryDir>();
        qputenv("USERPROFILE", m_profile->path().toLocal8Bit());
        // A closed port: the lookup answers nothing, quickly.
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(FreePort()));
        m_context = std::make_unique<HostContext>(m_profile->path());
        m_port = FreePort();
        m_context->state().FtpPort = QString::number(m_port);
        m_context->state().LanIP = QStringLiteral("192.168.7.2");
        m_server = std::make_unique<ftpd::FtpServer>(&m_events);
        m_control = std::make_unique<FtpServerControl>(*m_context, *m_server);
    }

    void cleanup()
    {
        ReleaseAnswers();
        QTRY_VERIFY(!m_control->WanLookupPending());
        m_control.reset();
        m_server.reset();
        m_context.reset();
    }

    void startLogsAndMarks()
    {
        m_context->state().WanIP = QStringLiteral("203.0.113.5");
        m_control->mnuStartFTP_Click();
        QVERIFY(m_server->IsListening());
        QCOMPARE(m_control->marks(), (FtpMenuMarks{true, false, true, false}));
        const QStringList messages = Messages();
        // The TLS certificate of the first start and its fingerprint come after the start itself.
        QCOMPARE(messages.size(), 5);
        QCOMPARE(messages[0], QStringLiteral("FTPD") + m_server->VersionText() +
                                  QStringLiteral(" avviato su porta ") + QString::number(m_port));
        QVERIFY(messages[1].startsWith(QStringLiteral("Certificato TLS creato: ")));
        QVERIFY(messages[2].startsWith(QStringLiteral("Impronta SHA-256 del certificato TLS: ")));
        QCOMPARE(messages.mid(3),
                 (QStringList{QStringLiteral("LAN IP 192.168.7.2"), QStringLiteral("WAN IP 203.0.113.5")}));
        QVERIFY(!m_control->tmrFTPD().isActive());
        QVERIFY(!m_control->tmrWanIP().isActive());

        // A second start is ignored while the mark is set, from either menu.
        m_control->mnuStartFTP_Click();
        m_control->mnuPopStartFTP_Click();
        QCOMPARE(Messages().size(), 5);

        m_control->mnuPopStopFTP_Click();
        QVERIFY(!m_server->IsListening());
        QCOMPARE(m_control->marks(), (FtpMenuMarks{false, true, false, true}));
        QCOMPARE(Messages().last(), QStringLiteral("FTP fermato"));
        m_control->mnuStopFTP_Click();
        QCOMPARE(Messages().size(), 6);
    }

    void stopBeforeAnyStart()
    {
        m_control->mnuStopFTP_Click();
        QCOMPARE(m_control->marks(), (FtpMenuMarks{false, true, false, true}));
        QCOMPARE(Messages(), QStringList{QStringLiteral("FTP fermato")});
    }

    void failedStart_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("problem"); // "taken": another socket listens there
        QTest::addColumn<QString>("advice");  // the start of the line after the failure
        QTest::newRow("menu, port taken")
            << false << QStringLiteral("taken") << QStringLiteral("La porta %1 è già occupata da ");
        QTest::newRow("menu, port not a number")
            << false << QStringLiteral("ventuno")
            << QStringLiteral("\"ventuno\" non è una porta: indicare in Settings (\"FTP Port\")");
        QTest::newRow("menu, listen address not an address")
            << false << QStringLiteral("bind:router.example")
            << QStringLiteral("L'indirizzo \"router.example\" di FtpBindIP (Velmaris.ini, sezione General)");
        QTest::newRow("tray, port taken")
            << true << QStringLiteral("taken") << QStringLiteral("La porta %1 è già occupata da ");
    }
    void failedStart()
    {
        QFETCH(bool, tray);
        QFETCH(QString, problem);
        QFETCH(QString, advice);
        QTcpServer taken;
        if (problem == u"taken")
            QVERIFY(taken.listen(QHostAddress::LocalHost, m_port));
        else if (problem.startsWith(u"bind:"))
            WriteSettingsText("FtpBindIP=" + problem.mid(5).toUtf8() + "\nWanIPUrl=http://127.0.0.1:9/\n");
        else
            m_context->state().FtpPort = problem;
        const QString port = m_context->state().FtpPort;

        tray ? m_control->mnuPopStartFTP_Click() : m_control->mnuStartFTP_Click();
        QStringList messages = Messages().mid(0, 2);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0], (tray ? QStringLiteral("FTP non avviabile su porta ")
                                    : QStringLiteral("FTPD non avviabile su porta ")) +
                                  port);
        QVERIFY2(messages[1].startsWith(advice.arg(m_port)), qPrintable(messages[1]));
        if (problem == u"taken") // this very test holds the port, and it can be seen
            QVERIFY2(messages[1].contains(QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid())),
                     qPrintable(messages[1]));
        QCOMPARE(m_control->marks(), (FtpMenuMarks{false, true, false, true}));
        QCOMPARE(m_control->tmrFTPD().isActive(), !tray);
        QCOMPARE(m_control->tmrFTPD().interval(), 20000);

        // A retry that fails alike repeats the failure, not the advice.
        const qsizetype before = Messages().size();
        m_control->tmrFTPD_Timer();
        QCOMPARE(Messages().size(), before + 1);

        // The retry succeeds once the port is free.
        taken.close();
        m_context->state().FtpPort = QString::number(m_port);
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(FreePort()));
        m_control->tmrFTPD_Timer();
        QVERIFY(m_server->IsListening());
        QVERIFY(!m_control->tmrFTPD().isActive());
        QCOMPARE(m_control->marks(), (FtpMenuMarks{true, false, true, false}));
    }

    void trayStartIgnoresConfiguredAddresses()
    {
        m_context->state().WanIP = QStringLiteral("203.0.113.5");
        m_control->mnuPopStartFTP_Click();
        QCOMPARE(m_context->state().ActiveLanIP, m_server->LocalIP());
        QCOMPARE(Messages().first(), QStringLiteral("FTP avviato su porta ") + QString::number(m_port));
        // The lookup finds nothing on the closed port: the timer keeps trying.
        QTRY_VERIFY(!m_control->WanLookupPending());
        QCOMPARE(m_context->state().ActiveWanIP, QString());
        QVERIFY(m_control->tmrWanIP().isActive());
    }

    void unusableWanIPIsReplacedByLookup()
    {
        m_context->state().WanIP = QStringLiteral("router.example");
        m_control->mnuStartFTP_Click();
        QCOMPARE(m_context->state().ActiveWanIP, QStringLiteral("router.example"));
        QVERIFY(m_control->tmrWanIP().isActive());
        QVERIFY(!Messages().contains(QStringLiteral("WAN IP router.example")));

        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(m_page.serverPort()));
        m_control->tmrWanIP_Timer();
        QTRY_COMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.7"));
        QVERIFY(!m_control->tmrWanIP().isActive());
        QCOMPARE(Messages().last(), QStringLiteral("WAN IP 198.51.100.7"));
    }

    void emptyWanIPIsLookedUpAfterStart()
    {
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(m_page.serverPort()));
        m_control->mnuStartFTP_Click();
        QVERIFY(m_server->IsListening()); // the server does not wait for the page
        QTRY_COMPARE(Messages().last(), QStringLiteral("WAN IP 198.51.100.7"));
        QCOMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.7"));
        QVERIFY(!m_control->tmrWanIP().isActive());
    }

    // A device outside the LAN that logs in while a restart's lookup is under way is still told
    // the public address, and a lookup that finds nothing does not take it away.
    void restartKeepsTheLastKnownWanIP_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("menu") << false;
        QTest::newRow("tray") << true;
    }
    void restartKeepsTheLastKnownWanIP()
    {
        QFETCH(bool, tray);
        const auto start = [&] { tray ? m_control->mnuPopStartFTP_Click() : m_control->mnuStartFTP_Click(); };
        const auto restart = [&] {
            m_control->mnuStopFTP_Click();
            start();
        };
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(m_page.serverPort()));
        start();
        QTRY_COMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.7"));

        m_holdAnswers = true;
        m_pageAddress = QStringLiteral("198.51.100.9");
        restart();
        QVERIFY(m_control->WanLookupPending());
        QCOMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.7"));
        QCOMPARE(Messages().last(), QStringLiteral("WAN IP 198.51.100.7"));
        ReleaseAnswers();
        QTRY_COMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.9"));
        QCOMPARE(Messages().last(), QStringLiteral("WAN IP 198.51.100.9"));

        // The page is gone: the address stays, and the timer keeps looking. The log says so once.
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(FreePort()));
        restart();
        QTRY_VERIFY(!m_control->WanLookupPending());
        QCOMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.9"));
        QVERIFY(m_control->tmrWanIP().isActive());
        const QString failure = Messages().last();
        QVERIFY2(failure.startsWith(QStringLiteral("Indirizzo pubblico non trovato (http://127.0.0.1:")) &&
                     failure.contains(QStringLiteral("non raggiungibile): resta in uso 198.51.100.9.")),
                 qPrintable(failure));
        const qsizetype lines = Messages().size();
        m_control->tmrWanIP_Timer();
        QTRY_VERIFY(!m_control->WanLookupPending());
        QCOMPARE(m_context->state().ActiveWanIP, QStringLiteral("198.51.100.9"));
        QCOMPARE(Messages().size(), lines);

        // The same address found again ends the failure the log told of.
        WriteSettings(QStringLiteral("http://127.0.0.1:%1/").arg(m_page.serverPort()));
        m_control->tmrWanIP_Timer();
        QTRY_VERIFY(!m_control->tmrWanIP().isActive());
        QCOMPARE(Messages().mid(lines), QStringList{QStringLiteral("WAN IP 198.51.100.9")});
        // Found again while nothing failed: no news.
        m_control->tmrWanIP_Timer();
        QTRY_VERIFY(!m_control->WanLookupPending());
        QCOMPARE(Messages().size(), lines + 1);
    }
};

QTEST_GUILESS_MAIN(tst_FtpServerControl)
#include "tst_FtpServerControl.moc"

// The engine driven by real clients (python3 ftplib, curl, lftp) on 127.0.0.1.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpError.h"
#include "ftpd/FtpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace ftpd;

class tst_FtpServer final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pythonClient_data();
    void pythonClient();
    void transferCompleteComesBeforeFinalReply_data();
    void transferCompleteComesBeforeFinalReply();
    void clientVanishingMidUploadFailsTheTransfer();
    void quitDuringUploadWaitsForItsEnd();
    void transfersReportStartAndProgress();
    void serverDisconnectCutsTheUpload();
    void renameAndDeleteActOnTheNameGiven();
    void failedLoginFloodLocksOnlyThatName();
    void onlyCountedRefusalsLockOut_data();
    void onlyCountedRefusalsLockOut();
    void lockoutIsPerHandlerKey_data();
    void lockoutIsPerHandlerKey();
    void retryingDuringLockoutDoesNotProlongIt();
    void hostRepliesAndFilePath();
    void curlClient_data();
    void curlClient();
    void lftpClient();
    void heldLoginWaitsAloneAndOutlivesItsConnection();
    void heldReplyKeepsLaterRepliesBehindIt();
    void stalledTransfersTimeOut();
    void ipv6Loopback();
    void connectionLimitPerAddress();
    void idleConnectionIsClosed();
    void clientNotReadingItsRepliesIsHeldBack();
    void stopClosesSessionsWithEvents();
    void busyPortFailsToStart();
    void passiveRangeServesDownloadAfterDownload();
    void uploadsOfOneNameAtOnceStayWhole();

private:
    ClientRun Python(const QString& scenario, const QString& user = QStringLiteral("alice"),
                     const QString& password = QStringLiteral("secret"));
    QString Home(const QString& name) const { return m_home + u'/' + name; }
    void StartServer(const FtpOptions& options);
    QString Url(const QString& path) const;
    // Options where refused logins lock out after two and never close the connection.
    void StartWithQuickLockout(int lockoutMs = FtpOptions().lockoutMs);

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_home;
    RecordingHandler m_handler;
    std::unique_ptr<FtpServer> m_server;
};

void tst_FtpServer::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_home = m_root->filePath(QStringLiteral("home"));
    const QString outside = m_root->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(outside));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(outside + QStringLiteral("/secret.txt"), "secret\n"));
    QVERIFY(write(m_root->filePath(QStringLiteral("secret.txt")), "secret\n"));
    QVERIFY(write(Home(QStringLiteral("small.txt")), "small file\n"));
    QFile big(Home(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(64 * 1024 * 1024));
    big.close();
    QVERIFY(QFile::link(outside, Home(QStringLiteral("link_out"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), Home(QStringLiteral("file_link_out"))));
    QVERIFY(QFile::link(outside + QStringLiteral("/not_yet"), Home(QStringLiteral("dangling_out"))));

    m_handler = RecordingHandler();
    m_handler.homeDir = m_home;
    m_handler.passwords = {{QStringLiteral("alice"), QStringLiteral("secret")},
                           {QStringLiteral("other"), QStringLiteral("otherpass")}};
    FtpOptions options;
    options.failedLoginDelayMs = 100;
    StartServer(options);
}

void tst_FtpServer::StartServer(const FtpOptions& options)
{
    m_server = std::make_unique<FtpServer>(&m_handler, options);
    m_server->SetListenAddress(QHostAddress::LocalHost);
    m_server->SetPort(0);
    m_server->Start();
    QVERIFY(m_server->IsListening());
}

void tst_FtpServer::cleanup()
{
    if (m_server)
        m_server->Stop();
    m_server.reset();
    m_root.reset();
}

ClientRun tst_FtpServer::Python(const QString& scenario, const QString& user, const QString& password)
{
    return RunClient(QStringLiteral("python3"), {QStringLiteral(FTPD_CLIENTS_DIR "/ftp_client.py"), scenario,
                                                 QString::number(m_server->ServerPort()), user, password});
}

QString tst_FtpServer::Url(const QString& path) const
{
    return QStringLiteral("ftp://alice:secret@127.0.0.1:%1/%2").arg(m_server->ServerPort()).arg(path);
}

void tst_FtpServer::pythonClient_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("deferred");
    QTest::newRow("passive") << "passive" << false;
    QTest::newRow("passive, host answers later") << "passive" << true;
    QTest::newRow("active") << "active" << false;
    QTest::newRow("ascii and listings") << "ascii_listing" << false;
    QTest::newRow("resume and append") << "resume" << false;
    QTest::newRow("abort mid-transfer") << "abort" << false;
    QTest::newRow("data connection dropped mid-download") << "drop_data" << false;
    QTest::newRow("many sessions at once") << "concurrent" << false;
    QTest::newRow("traversal refused") << "traversal" << false;
    QTest::newRow("PORT to another address") << "port_other" << false;
    QTest::newRow("passive connection from 127.0.0.2") << "pasv_other" << false;
    QTest::newRow("before login") << "prelogin" << false;
    QTest::newRow("failures close the connection") << "per_connection_failures" << false;
}

void tst_FtpServer::pythonClient()
{
    QFETCH(QString, scenario);
    QFETCH(bool, deferred);
    m_handler.deferLogin = deferred;
    m_handler.deferTransfer = deferred;
    const ClientRun run = Python(scenario);
    QVERIFY2(run.exitCode == 0 && run.out.contains(QStringLiteral("OK")), qPrintable(run.err));
    // The server is still serving: every session ended, each with one Disconnected.
    QTRY_COMPARE(m_server->ConnectionCount(), 0);
    QCOMPARE(m_handler.Count(QStringLiteral("disconnected")), m_handler.Count(QStringLiteral("reply 220")));
    QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("outside/not_yet"))));
}

void tst_FtpServer::transferCompleteComesBeforeFinalReply_data()
{
    QTest::addColumn<bool>("deferred");
    QTest::newRow("at once") << false;
    QTest::newRow("host answers later") << true;
}

void tst_FtpServer::transferCompleteComesBeforeFinalReply()
{
    QFETCH(bool, deferred);
    m_handler.deferTransfer = deferred;
    const ClientRun run = Python(QStringLiteral("passive"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList& events = m_handler.events;
    const qsizetype announced =
        events.indexOf(QStringLiteral("reply 150 Opening BINARY mode data connection for upload.bin."));
    const qsizetype complete = events.indexOf(QStringLiteral("complete 19 /docs/upload.bin ok"));
    QVERIFY(announced >= 0 && complete > announced);
    QCOMPARE(events.value(complete + (deferred ? 2 : 1)), QStringLiteral("reply 226 Transfer complete."));
    QCOMPARE(events.value(complete + (deferred ? 3 : 2)), QStringLiteral("replied alice"));
    if (deferred)
        QCOMPARE(events.value(complete + 1), QStringLiteral("resumed"));
    QVERIFY(events.contains(QStringLiteral("complete 18 /docs/UPLOAD.BIN ok")));
}

void tst_FtpServer::clientVanishingMidUploadFailsTheTransfer()
{
    const ClientRun run = Python(QStringLiteral("vanish_upload"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QTRY_COMPARE(m_server->ConnectionCount(), 0);
    const qsizetype failed = m_handler.events.indexOf(QStringLiteral("complete 19 /vanished.bin failed"));
    QVERIFY2(failed >= 0, qPrintable(m_handler.events.join(u'\n')));
    QVERIFY(m_handler.events.indexOf(QStringLiteral("disconnected alice"), failed) > failed);
    QCOMPARE(m_handler.Count(QStringLiteral("disconnected")), 2);
    QCOMPARE(m_handler.Count(QStringLiteral("complete")), 1);
}

void tst_FtpServer::quitDuringUploadWaitsForItsEnd()
{
    const ClientRun run = Python(QStringLiteral("quit_mid_upload"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(QFileInfo(Home(QStringLiteral("quit.bin"))).size(), 2'000'000);
    const QStringList& events = m_handler.events;
    const qsizetype complete = events.indexOf(QStringLiteral("complete 19 /quit.bin ok"));
    QVERIFY2(complete >= 0, qPrintable(events.join(u'\n')));
    QVERIFY(events.indexOf(QStringLiteral("reply 226 Transfer complete."), complete) > complete);
    QVERIFY(events.indexOf(QStringLiteral("reply 226 Transfer complete.")) <
            events.indexOf(QStringLiteral("reply 221 Goodbye.")));
}

void tst_FtpServer::transfersReportStartAndProgress()
{
    FtpOptions options;
    options.progressIntervalMs = 20;
    StartServer(options);
    // Slow enough for a few progress reports on the way.
    const ClientRun run =
        RunClient(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("--limit-rate"), QStringLiteral("40M"),
                   QStringLiteral("-o"), QStringLiteral("/dev/null"), Url(QStringLiteral("big.bin"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QTRY_COMPARE(m_server->ConnectionCount(), 0);
    const QStringList& events = m_handler.events;
    QVERIFY2(events.value(0) == u"connected 127.0.0.1", qPrintable(events.join(u'\n')));
    QVERIFY(events.value(1).startsWith(u"reply 220"));
    const qsizetype opening =
        events.indexOf(QStringLiteral("reply 150 Opening BINARY mode data connection for "
                                      "big.bin (67108864 bytes)."));
    const qsizetype started = events.indexOf(QStringLiteral("started /big.bin down 67108864"));
    QVERIFY2(opening >= 0 && started > opening, qPrintable(events.join(u'\n')));
    QVERIFY(events.indexOf(QStringLiteral("complete 18 /big.bin ok")) > started);
    QVERIFY2(m_handler.progress.size() >= 3, qPrintable(QString::number(m_handler.progress.size())));
    QVERIFY(std::is_sorted(m_handler.progress.cbegin(), m_handler.progress.cend()));
    QVERIFY(m_handler.progress.last() > 0 && m_handler.progress.last() <= 64 * 1024 * 1024);
    // A listing is no file transfer: no start reported.
    m_handler.events.clear();
    QCOMPARE(RunClient(QStringLiteral("curl"), {QStringLiteral("-sS"), Url(QString())}).exitCode, 0);
    QCOMPARE(m_handler.Count(QStringLiteral("started")), 0);
}

void tst_FtpServer::serverDisconnectCutsTheUpload()
{
    QProcess client;
    client.start(QStringLiteral("python3"),
                 {QStringLiteral(FTPD_CLIENTS_DIR "/ftp_client.py"), QStringLiteral("slow_upload"),
                  QString::number(m_server->ServerPort()), QStringLiteral("alice"),
                  QStringLiteral("secret")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_handler.lastStarted.isNull(), 20'000);
    QVERIFY(m_handler.lastStarted->TransferRunning() && m_handler.lastStarted->TransferIsUpload());
    QCOMPARE(m_handler.lastStarted->TransferSize(), -1);
    QTRY_VERIFY(m_handler.lastStarted->TransferredBytes() > 0);
    m_handler.lastStarted->Disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 30'000);
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    QTRY_COMPARE(m_server->ConnectionCount(), 0);
    const QStringList& events = m_handler.events;
    const qsizetype started = events.indexOf(QStringLiteral("started /slow.bin up -1"));
    const qsizetype closing = events.indexOf(QStringLiteral("reply 421 Connection closed by the server."));
    const qsizetype failed = events.indexOf(QStringLiteral("complete 19 /slow.bin failed"));
    QVERIFY2(started >= 0 && closing > started && failed > closing, qPrintable(events.join(u'\n')));
    QVERIFY(events.indexOf(QStringLiteral("disconnected alice")) > failed);
    QCOMPARE(m_handler.Count(QStringLiteral("complete")), 1);
}

void tst_FtpServer::renameAndDeleteActOnTheNameGiven()
{
    QVERIFY(QFile::link(QStringLiteral("small.txt"), Home(QStringLiteral("link_in"))));
    const ClientRun run = Python(QStringLiteral("links_and_case"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile file(Home(QStringLiteral("SMALL.TXT")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("small file\n"));
}

void tst_FtpServer::failedLoginFloodLocksOnlyThatName()
{
    const ClientRun run = Python(QStringLiteral("login_flood"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Once locked out, the host is no longer asked about that name.
    QCOMPARE(m_handler.Count(QStringLiteral("login alice")), m_server->Options().maxLoginFailures);
}

void tst_FtpServer::StartWithQuickLockout(int lockoutMs)
{
    FtpOptions options;
    options.failedLoginDelayMs = 20;
    options.maxLoginFailures = 2;
    options.maxLoginFailuresPerConnection = 0;
    options.lockoutMs = lockoutMs;
    StartServer(options);
}

namespace {
QString Login(RawControl& control, const QString& login, const QString& password)
{
    control.Send("USER " + login.toUtf8());
    control.Reply();
    control.Send("PASS " + password.toUtf8());
    return control.Reply();
}
} // namespace

void tst_FtpServer::onlyCountedRefusalsLockOut_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("deferred");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("reply"); // to each refusal
    // How the host's refusals are reported, and how many: the lockout refuses the rest.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("reported");
    QTest::newRow("wrong password") << int(LoginAction::Refuse) << false << true << "530"
                                    << "credentials" << 2;
    QTest::newRow("wrong password, host answers later") << int(LoginAction::Refuse) << true << true << "530"
                                                        << "credentials" << 2;
    QTest::newRow("host cannot take it") << int(LoginAction::RefuseNotCounted) << false << false << "530"
                                         << "not counted" << 4;
    QTest::newRow("host cannot take it, answers later")
        << int(LoginAction::RefuseNotCounted) << true << false << "530"
        << "not counted" << 4;
    // A failure of the host's side: the service is unavailable, and the connection ends.
    QTest::newRow("host failed") << int(LoginAction::RefuseTemporarily) << false << false << "421"
                                 << "unavailable" << 4;
    QTest::newRow("host failed, answers later")
        << int(LoginAction::RefuseTemporarily) << true << false << "421"
        << "unavailable" << 4;
}

void tst_FtpServer::onlyCountedRefusalsLockOut()
{
    QFETCH(int, refusal);
    QFETCH(bool, deferred);
    QFETCH(bool, locked);
    QFETCH(QString, reply);
    QFETCH(QString, reason);
    QFETCH(int, reported);
    StartWithQuickLockout();
    m_handler.refusal = refusal;
    m_handler.deferLogin = deferred;
    for (int attempt = 0; attempt < 4; ++attempt) {
        RawControl control;
        QVERIFY(control.Connect(m_server->ServerPort()));
        QVERIFY(control.Reply().startsWith(u"220"));
        const QString answer = Login(control, QStringLiteral("alice"), QStringLiteral("wrong"));
        QVERIFY2(answer.startsWith(reply), qPrintable(answer));
        if (reply == u"421") // the server closes the connection after it
            QTRY_VERIFY(control.Socket().state() == QAbstractSocket::UnconnectedState);
    }
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    const QString last = Login(control, QStringLiteral("alice"), QStringLiteral("secret"));
    QVERIFY2(last.startsWith(locked ? u"530" : u"230"), qPrintable(last));
    QCOMPARE(m_handler.events.contains(QStringLiteral("locked out alice from 127.0.0.1")), locked);
    // Each answer is reported just before it is sent.
    QCOMPARE(m_handler.Count(QStringLiteral("login refused ") + reason + QStringLiteral(" alice")), reported);
    QCOMPARE(m_handler.Count(QStringLiteral("login refused locked out alice")), locked ? 5 - reported : 0);
    const QString lastEvent =
        locked ? QStringLiteral("login refused locked out alice") : QStringLiteral("login accepted alice");
    const qsizetype lastReported = m_handler.events.lastIndexOf(lastEvent);
    QVERIFY2(lastReported >= 0, qPrintable(m_handler.events.join(u'\n')));
    QCOMPARE(m_handler.events.value(lastReported + 1).left(9), QStringLiteral("reply ") + last.left(3));
}

void tst_FtpServer::lockoutIsPerHandlerKey_data()
{
    QTest::addColumn<bool>("accountKey"); // the handler keys logins by what precedes a "/"
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("locked");
    const QStringList suffixed{QStringLiteral("alice/IMG"), QStringLiteral("ALICE/out")};
    QTest::newRow("default: letter case ignored")
        << false << QStringList{QStringLiteral("ALICE"), QStringLiteral("Alice")} << "alice" << true;
    QTest::newRow("default: other names apart") << false << suffixed << "alice" << false;
    QTest::newRow("handler's key: one account") << true << suffixed << "alice" << true;
    QTest::newRow("handler's key: other account apart") << true << suffixed << "other" << false;
}

void tst_FtpServer::lockoutIsPerHandlerKey()
{
    QFETCH(bool, accountKey);
    QFETCH(QStringList, failing);
    QFETCH(QString, probe);
    QFETCH(bool, locked);
    StartWithQuickLockout();
    if (accountKey)
        m_handler.throttleKey = [](const QString& login) { return login.section(u'/', 0, 0); };
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    for (const QString& login : failing)
        QVERIFY(Login(control, login, QStringLiteral("wrong")).startsWith(u"530"));
    const QString password = probe == u"alice" ? QStringLiteral("secret") : QStringLiteral("otherpass");
    const QString last = Login(control, probe, password);
    QVERIFY2(last.startsWith(locked ? u"530" : u"230"), qPrintable(last));
    // A locked-out login is not put to the host, only reported to it.
    QCOMPARE(m_handler.events.contains(QStringLiteral("login ") + probe), !locked);
    QCOMPARE(
        m_handler.events.contains(QStringLiteral("locked out ") + probe + QStringLiteral(" from 127.0.0.1")),
        locked);
}

void tst_FtpServer::retryingDuringLockoutDoesNotProlongIt()
{
    StartWithQuickLockout(300);
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    for (int attempt = 0; attempt < 2; ++attempt)
        QVERIFY(Login(control, QStringLiteral("alice"), QStringLiteral("wrong")).startsWith(u"530"));
    // The device keeps trying its (right) password, as devices do, until the lockout ends.
    QElapsedTimer bound;
    bound.start();
    QString last;
    do
        last = Login(control, QStringLiteral("alice"), QStringLiteral("secret"));
    while (!last.startsWith(u"230") && bound.elapsed() < 10'000);
    QVERIFY2(last.startsWith(u"230"), qPrintable(last));
    QVERIFY(m_handler.events.contains(QStringLiteral("locked out alice from 127.0.0.1")));
}

void tst_FtpServer::hostRepliesAndFilePath()
{
    QVERIFY(QDir(m_home).mkdir(QStringLiteral("temp")));
    QFile packet(Home(QStringLiteral("temp/x.zip")));
    QVERIFY(packet.open(QIODevice::WriteOnly) && packet.write("zip") == 3);
    packet.close();
    QVERIFY(QFile::copy(packet.fileName(), Home(QStringLiteral("temp/y.rw"))));
    m_handler.passiveIP = QStringLiteral("127.0.0.9");

    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    control.Send("USER alice");
    QVERIFY(control.Reply().startsWith(u"331"));
    control.Send("PASS secret");
    QVERIFY(control.Reply().startsWith(u"230"));
    control.Send("TYPE I");
    control.Reply();
    // A download that cannot be opened is 450, and FilePath names it for the host.
    control.Send("RETR /LOCK.LCK");
    QVERIFY(control.Reply().startsWith(u"450"));
    control.Send("SIZE /LOCK.LCK");
    QVERIFY(control.Reply().startsWith(u"550"));
    control.Send("EPSV");
    const QString epsv = control.Reply();
    const quint16 dataPort = epsv.section(QStringLiteral("|||"), 1).section(u'|', 0, 0).toUShort();
    QTcpSocket data;
    data.connectToHost(QStringLiteral("127.0.0.1"), dataPort);
    QVERIFY(data.waitForConnected(5000));
    control.Send("RETR Temp/y.rw");
    // What the handler left in the reply is what the client gets.
    QCOMPARE(control.Reply(), QStringLiteral("150 Opening BINARY mode data connection rewritten\r\n"));
    QVERIFY(control.Reply().startsWith(u"226"));
    QVERIFY(m_handler.events.contains(QStringLiteral("complete 18 /Temp/y.rw ok")));
    control.Send("CWD Temp");
    control.Reply();
    control.Send("PASV");
    const QString pasv = control.Reply();
    // The address the host chose for this device is the one announced.
    QVERIFY2(pasv.startsWith(u"227 Entering Passive Mode (127,0,0,9,"), qPrintable(pasv));
    const QStringList numbers = pasv.section(u'(', 1).section(u')', 0, 0).split(u',');
    QTcpSocket data2;
    data2.connectToHost(QStringLiteral("127.0.0.1"), quint16(numbers[4].toInt() * 256 + numbers[5].toInt()));
    QVERIFY(data2.waitForConnected(5000));
    control.Send("RETR ../temp/./X.ZIP");
    QVERIFY(control.Reply().startsWith(u"150 Opening BINARY mode data connection for X.ZIP (3 bytes)"));
    QVERIFY(control.Reply().startsWith(u"226"));
    QVERIFY(m_handler.events.contains(QStringLiteral("complete 18 /temp/X.ZIP ok")));
    QVERIFY(m_handler.events.contains(
        QStringLiteral("reply 450 Requested file action not taken. File unavailable.")));
}

void tst_FtpServer::curlClient_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedFile");
    QTest::addColumn<QByteArray>("expectedContent");
    QTest::newRow("list") << QStringList{QStringLiteral("-sS"), QStringLiteral("--list-only"),
                                         QStringLiteral("@/")}
                          << QString() << QByteArray();
    QTest::newRow("download") << QStringList{QStringLiteral("-sS"), QStringLiteral("-o"),
                                             QStringLiteral("%out/got.txt"), QStringLiteral("@/small.txt")}
                              << QStringLiteral("%out/got.txt") << QByteArray("small file\n");
    QTest::newRow("download, active")
        << QStringList{QStringLiteral("-sS"), QStringLiteral("-P"),           QStringLiteral("127.0.0.1"),
                       QStringLiteral("-o"),  QStringLiteral("%out/got.txt"), QStringLiteral("@/small.txt")}
        << QStringLiteral("%out/got.txt") << QByteArray("small file\n");
    QTest::newRow("upload") << QStringList{QStringLiteral("-sS"), QStringLiteral("-T"),
                                           QStringLiteral("%out/up.txt"), QStringLiteral("@/sent.txt")}
                            << QStringLiteral("%home/sent.txt") << QByteArray("uploaded by curl\n");
    QTest::newRow("resume download") << QStringList{QStringLiteral("-sS"),
                                                    QStringLiteral("-C"),
                                                    QStringLiteral("-"),
                                                    QStringLiteral("-o"),
                                                    QStringLiteral("%out/partial.txt"),
                                                    QStringLiteral("@/small.txt")}
                                     << QStringLiteral("%out/partial.txt") << QByteArray("small file\n");
}

void tst_FtpServer::curlClient()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedFile);
    QFETCH(QByteArray, expectedContent);
    const QString out = m_root->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QFile up(out + QStringLiteral("/up.txt"));
    QVERIFY(up.open(QIODevice::WriteOnly) && up.write("uploaded by curl\n") > 0);
    up.close();
    QFile partial(out + QStringLiteral("/partial.txt"));
    QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write("small") > 0);
    partial.close();
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%out"), out);
        if (argument.startsWith(u'@'))
            argument = Url(argument.mid(2));
    }
    const ClientRun run = RunClient(QStringLiteral("curl"), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    if (expectedFile.isEmpty()) {
        QVERIFY2(run.out.contains(QStringLiteral("small.txt")) &&
                     !run.out.contains(QStringLiteral("link_out")),
                 qPrintable(run.out));
        return;
    }
    expectedFile.replace(QStringLiteral("%out"), out).replace(QStringLiteral("%home"), m_home);
    QFile file(expectedFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expectedContent);
}

void tst_FtpServer::lftpClient()
{
    const QString out = m_root->filePath(QStringLiteral("lftp"));
    QVERIFY(QDir().mkpath(out));
    QFile partial(out + QStringLiteral("/small.txt"));
    QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write("small") > 0);
    partial.close();
    const QString script =
        QStringLiteral(
            "set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 10; "
            "cd /; ls; lcd %1; get -c small.txt; get big.bin -o big.copy; put big.copy -o /lftp.bin; bye")
            .arg(out);
    const ClientRun run = RunLftp(m_server->ServerPort(), script);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QVERIFY(run.out.contains(QStringLiteral("small.txt")));
    QFile resumed(out + QStringLiteral("/small.txt"));
    QVERIFY(resumed.open(QIODevice::ReadOnly));
    QCOMPARE(resumed.readAll(), QByteArray("small file\n"));
    QCOMPARE(QFileInfo(Home(QStringLiteral("lftp.bin"))).size(),
             QFileInfo(Home(QStringLiteral("big.bin"))).size());
}

void tst_FtpServer::heldLoginWaitsAloneAndOutlivesItsConnection()
{
    m_handler.holdNextLogin = true;
    auto waiting = std::make_unique<RawControl>();
    QVERIFY(waiting->Connect(m_server->ServerPort()));
    waiting->Reply();
    waiting->Send("USER alice");
    waiting->Reply();
    waiting->Send("PASS secret");
    QTRY_VERIFY(m_handler.held != nullptr);
    QCOMPARE(m_handler.held->User()->LoginName(), QStringLiteral("alice"));
    // Another device is served while the first one's answer is pending.
    const ClientRun run =
        Python(QStringLiteral("passive"), QStringLiteral("other"), QStringLiteral("otherpass"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(waiting->Socket().bytesAvailable() == 0);
    // The device gives up; the host finishing its work later harms nothing.
    waiting.reset();
    QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected alice")), 1);
    QVERIFY(m_handler.held->User() == nullptr);
    m_handler.held->Resume(1);
    // Nothing tells of a connection that does not come back: give a revived one a moment.
    QTest::qWait(50);
    QCOMPARE(m_server->ConnectionCount(), 0);
}

void tst_FtpServer::heldReplyKeepsLaterRepliesBehindIt()
{
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    control.Reply();
    QVERIFY(Login(control, QStringLiteral("alice"), QStringLiteral("secret")).startsWith(u"230"));
    m_handler.holdReplyStartingWith = QStringLiteral("450");
    control.Send("RETR missing.zip");
    control.Send("NOOP");
    QTRY_VERIFY(m_handler.held != nullptr);
    // Others are served meanwhile; this device hears nothing yet.
    const ClientRun run =
        Python(QStringLiteral("passive"), QStringLiteral("other"), QStringLiteral("otherpass"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(control.Reply(200).isEmpty());
    m_handler.held->Resume();
    QVERIFY(control.Reply().startsWith(u"450"));
    QVERIFY(control.Reply().startsWith(u"200"));
    control.Send("NOOP");
    QVERIFY(control.Reply().startsWith(u"200"));
}

void tst_FtpServer::stalledTransfersTimeOut()
{
    FtpOptions options;
    options.dataStallTimeoutMs = 300;
    options.dataConnectTimeoutMs = 300;
    StartServer(options);
    const ClientRun run = Python(QStringLiteral("stall"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    for (const char* event :
         {"complete 18 /small.txt failed", "complete 18 /big.bin failed", "complete 19 /stalled.bin failed"})
        QVERIFY2(m_handler.events.contains(QString::fromLatin1(event)), event);
}

void tst_FtpServer::ipv6Loopback()
{
    m_server = std::make_unique<FtpServer>(&m_handler);
    m_server->SetListenAddress(QHostAddress::LocalHostIPv6);
    m_server->SetPort(0);
    try {
        m_server->Start();
    } catch (const FtpError&) {
        QSKIP("no IPv6 loopback on this machine");
    }
    const QString out = m_root->filePath(QStringLiteral("v6.txt"));
    const ClientRun run =
        RunClient(QStringLiteral("curl"),
                  {QStringLiteral("-sS"), QStringLiteral("-g"), QStringLiteral("-o"), out,
                   QStringLiteral("ftp://alice:secret@[::1]:%1/small.txt").arg(m_server->ServerPort())});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("small file\n"));
    QVERIFY(m_handler.events.contains(QStringLiteral("complete 18 /small.txt ok")));
}

void tst_FtpServer::connectionLimitPerAddress()
{
    FtpOptions options;
    options.maxConnectionsPerAddress = 2;
    StartServer(options);
    RawControl first, second, third;
    QVERIFY(first.Connect(m_server->ServerPort()) && second.Connect(m_server->ServerPort()));
    QVERIFY(first.Reply().startsWith(u"220") && second.Reply().startsWith(u"220"));
    QVERIFY(third.Connect(m_server->ServerPort()));
    QVERIFY(third.Reply().startsWith(u"421"));
    // The others are unaffected.
    first.Send("NOOP");
    QVERIFY(first.Reply().startsWith(u"200"));
}

void tst_FtpServer::idleConnectionIsClosed()
{
    FtpOptions options;
    options.idleTimeoutMs = 200;
    StartServer(options);
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    QVERIFY(control.Reply().startsWith(u"421"));
    QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected")), 1);
}

void tst_FtpServer::clientNotReadingItsRepliesIsHeldBack()
{
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    QVERIFY(Login(control, QStringLiteral("alice"), QStringLiteral("secret")).startsWith(u"230"));
    // Commands whose replies are far more than the kernel's buffers hold, none of them read.
    control.Socket().setReadBufferSize(1024);
    constexpr int commands = 60'000;
    for (int i = 0; i < commands; ++i)
        control.Socket().write("HELP\r\n");
    const auto answered = [this] { return m_handler.Count(QStringLiteral("reply 214-")); };
    // Wait until the server stops answering (bounded).
    QElapsedTimer bound;
    bound.start();
    int before = -1;
    while (answered() != before && answered() < commands && bound.elapsed() < 30'000) {
        before = answered();
        // Long enough that a server still answering is seen to answer more.
        QTest::qWait(300);
    }
    // The client's commands wait instead of their replies piling up in the server's memory.
    QVERIFY2(answered() < commands, qPrintable(QString::number(answered())));
    // Once the client reads, every command is answered, in order.
    control.Socket().setReadBufferSize(0);
    int read = 0;
    while (read < commands && bound.elapsed() < 90'000) {
        const QString reply = control.Reply();
        if (!reply.startsWith(u"214-"))
            break;
        ++read;
    }
    QCOMPARE(read, commands);
    control.Send("NOOP");
    QVERIFY(control.Reply().startsWith(u"200"));
}

void tst_FtpServer::stopClosesSessionsWithEvents()
{
    RawControl control;
    QVERIFY(control.Connect(m_server->ServerPort()));
    QVERIFY(control.Reply().startsWith(u"220"));
    QVERIFY(Login(control, QStringLiteral("alice"), QStringLiteral("secret")).startsWith(u"230"));
    m_server->Stop();
    QVERIFY(!m_server->IsListening());
    QCOMPARE(m_handler.Count(QStringLiteral("disconnected alice")), 1);
    QCOMPARE(m_server->ConnectionCount(), 0);
}

void tst_FtpServer::busyPortFailsToStart()
{
    FtpServer second(&m_handler);
    second.SetListenAddress(QHostAddress::LocalHost);
    second.SetPort(m_server->ServerPort());
    try {
        second.Start();
        QFAIL("a busy port started");
    } catch (const FtpError& e) {
        QCOMPARE(e.reason(), FtpError::Reason::PortInUse);
    }
    QVERIFY(!second.IsListening());
}

void tst_FtpServer::passiveRangeServesDownloadAfterDownload()
{
    // Three ports below the range the system hands out to clients, free right now.
    int low = 0;
    for (int candidate = 20000; candidate < 32000 && low == 0; candidate += 3) {
        QTcpServer probes[3];
        bool free = true;
        for (int i = 0; i < 3 && free; ++i)
            free = probes[i].listen(QHostAddress::LocalHost, quint16(candidate + i));
        if (free)
            low = candidate;
    }
    QVERIFY(low > 0);
    m_server->SetMinDataPort(low);
    m_server->SetMaxDataPort(low + 2);
    const ClientRun run = Python(QStringLiteral("passive_range"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Two refused PASV, one report: the host hears of a full range once.
    QCOMPARE(m_handler.Count(QStringLiteral("passive ports exhausted ")), 1);
    QVERIFY(m_handler.events.contains(QStringLiteral("passive ports exhausted %1-%2").arg(low).arg(low + 2)));
}

void tst_FtpServer::uploadsOfOneNameAtOnceStayWhole()
{
    const ClientRun run = Python(QStringLiteral("same_name_uploads"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Each was received into a file of its own beside the target.
    QCOMPARE(m_handler.receivedFiles.size(), 2);
    QVERIFY(m_handler.receivedFiles[0] != m_handler.receivedFiles[1]);
    for (const QString& file : std::as_const(m_handler.receivedFiles))
        QCOMPARE(QFileInfo(file).path(), m_home);
    QCOMPARE(QFileInfo(Home(QStringLiteral("same.bin"))).size(), 200000);
}

QTEST_GUILESS_MAIN(tst_FtpServer)
#include "tst_FtpServer.moc"

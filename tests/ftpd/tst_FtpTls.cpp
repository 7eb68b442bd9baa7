// Explicit FTPS in the engine, driven by real clients (python3 ftplib, curl, lftp) on 127.0.0.1.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpServer.h"
#include "ftpd/SelfSignedCertificate.h"
#include "ftpd/TlsContext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace ftpd;

class tst_FtpTls final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pythonClient_data();
    void pythonClient();
    void freshDataSessionIsRefused_data();
    void freshDataSessionIsRefused();
    void policies_data();
    void policies();
    void renegotiationIsRefused();
    void heldAuthReplyStartsTlsOnceSent();
    void idleHandshakeIsClosedSilently();
    void curlClient_data();
    void curlClient();
    void curlReusesOneSessionForEveryTransfer();
    void lftpClient();
    void tls12Suites_data();
    void tls12Suites();
    void implicitTls_data();
    void implicitTls();
    void silentDataConnectionFailsWithinConnectTimeout();
    void silentConnectionsLeaveWithinLoginTimeout_data();
    void silentConnectionsLeaveWithinLoginTimeout();

private:
    void StartServer(std::shared_ptr<const TlsContext> context, TlsPolicy policy, int idleTimeoutMs = 300'000,
                     FtpOptions options = {});
    QString ServerUrl(const QString& scheme, quint16 port, const QString& path) const;
    // port: the server's control port when empty.
    ClientRun Python(const QString& scenario, const QString& port = {});
    QString Home(const QString& name) const { return m_home + u'/' + name; }

    QTemporaryDir m_certificates;
    std::shared_ptr<const TlsContext> m_context;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_home;
    RecordingHandler m_handler;
    std::unique_ptr<FtpServer> m_server;
};

void tst_FtpTls::initTestCase()
{
    QString made;
    QVERIFY2(MakeSelfSignedCertificate(QStringLiteral("localhost"), 30,
                                       m_certificates.filePath(QStringLiteral("c.pem")),
                                       m_certificates.filePath(QStringLiteral("k.pem")), &made),
             qPrintable(made));
    TlsContext::LoadError error;
    m_context = TlsContext::FromFiles(m_certificates.filePath(QStringLiteral("c.pem")),
                                      m_certificates.filePath(QStringLiteral("k.pem")), &error);
    QVERIFY2(m_context, qPrintable(error.text));
}

void tst_FtpTls::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    m_home = m_root->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_home));
    QFile small(Home(QStringLiteral("small.txt")));
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("small file\n") > 0);
    small.close();
    QFile big(Home(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1024; ++i)
        big.write(QByteArray(16 * 1024, char('a' + i % 26)));
    big.close();
    m_handler = RecordingHandler();
    m_handler.homeDir = m_home;
    m_handler.passwords = {{QStringLiteral("alice"), QStringLiteral("secret")}};
    StartServer(m_context, TlsPolicy::Offered);
}

void tst_FtpTls::StartServer(std::shared_ptr<const TlsContext> context, TlsPolicy policy, int idleTimeoutMs,
                             FtpOptions options)
{
    options.failedLoginDelayMs = 50;
    options.idleTimeoutMs = idleTimeoutMs;
    m_server = std::make_unique<FtpServer>(&m_handler, options);
    m_server->SetListenAddress(QHostAddress::LocalHost);
    m_server->SetPort(0);
    // Any free port: the implicit FTPS listener is there in every test, used by a few.
    m_server->SetImplicitTlsPort(0);
    m_server->SetTls(std::move(context), policy);
    m_server->Start();
}

void tst_FtpTls::cleanup()
{
    if (m_server)
        m_server->Stop();
    m_server.reset();
    m_root.reset();
}

ClientRun tst_FtpTls::Python(const QString& scenario, const QString& port)
{
    return RunClient(QStringLiteral("python3"),
                     {QStringLiteral(FTPD_CLIENTS_DIR "/ftps_client.py"), scenario,
                      port.isEmpty() ? QString::number(m_server->ServerPort()) : port,
                      QStringLiteral("alice"), QStringLiteral("secret")});
}

void tst_FtpTls::pythonClient_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expectedEvent");
    QTest::addColumn<QString>("absentEvent");
    QTest::newRow("each data connection resuming the one before, TLS 1.3")
        << QStringLiteral("chained_resume") << QStringLiteral("complete 18 /chained2.bin ok")
        << QStringLiteral("tls refused");
    QTest::newRow("transfers resuming the session, passive and active")
        << QStringLiteral("resume") << QStringLiteral("encryption control=1 data=1")
        << QStringLiteral("tls refused");
    QTest::newRow("AUTH, PBSZ, PROT, CCC")
        << QStringLiteral("commands") << QStringLiteral("login alice") << QStringLiteral("tls refused");
    QTest::newRow("passive replies under PROT P")
        << QStringLiteral("prepared_connections") << QStringLiteral("complete 18 /small.txt ok")
        << QStringLiteral("tls refused");
    QTest::newRow("TLS below 1.2 refused")
        << QStringLiteral("old_tls_refused") << QStringLiteral("tls refused 3 from 127.0.0.1")
        << QStringLiteral("login");
    // One write of "AUTH TLS\r\nUSER x\r\n": the USER is never run.
    QTest::newRow("commands injected before the handshake")
        << QStringLiteral("injection") << QStringLiteral("disconnected") << QStringLiteral("reply 331");
    QTest::newRow("broken handshake closes the connection")
        << QStringLiteral("garbage_handshake")
        << QStringLiteral("tls refused 3 from 127.0.0.1: TLS handshake failed")
        << QStringLiteral("reply 331");
    QTest::newRow("upload cut without close_notify is not confirmed")
        << QStringLiteral("upload_cut") << QStringLiteral("complete 19 /cut.bin failed")
        << QStringLiteral("reply 226");
}

void tst_FtpTls::pythonClient()
{
    QFETCH(QString, scenario);
    QFETCH(QString, expectedEvent);
    QFETCH(QString, absentEvent);
    const ClientRun run = Python(scenario);
    QVERIFY2(run.exitCode == 0 && run.out.contains(QStringLiteral("OK")), qPrintable(run.err.right(700)));
    QTRY_VERIFY2(m_handler.Count(expectedEvent) > 0 && m_handler.Count(QStringLiteral("disconnected")) > 0,
                 qPrintable(m_handler.events.join(u'\n')));
    QVERIFY2(m_handler.Count(absentEvent) == 0, qPrintable(m_handler.events.join(u'\n')));
}

void tst_FtpTls::freshDataSessionIsRefused_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("refusedTransfers");
    QTest::newRow("plain ftplib.FTP_TLS: a fresh session") << QStringLiteral("fresh_session") << 2;
    QTest::newRow("the session of another connection") << QStringLiteral("foreign_session") << 1;
}

void tst_FtpTls::freshDataSessionIsRefused()
{
    QFETCH(QString, scenario);
    QFETCH(int, refusedTransfers);
    const ClientRun run = Python(scenario);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    QTRY_COMPARE(m_handler.Count(QStringLiteral("tls refused 4 from 127.0.0.1")), refusedTransfers);
    QVERIFY(m_handler.Count(QStringLiteral("complete 19 /fresh.bin failed")) <= 1);
    QCOMPARE(m_handler.Count(QStringLiteral("complete 18 /small.txt ok")), 0);
    // A refused upload leaves no file behind.
    QVERIFY(!QFileInfo::exists(Home(QStringLiteral("fresh.bin"))));
    QCOMPARE(QDir(m_home).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_FtpTls::policies_data()
{
    QTest::addColumn<bool>("withCertificate");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("expected");
    const QString plainWorks = QStringLiteral("plain USER=331 PASS=230 LIST=226; ");
    const QString plainRefused = QStringLiteral("plain USER=530 PASS=- LIST=-; ");
    QTest::newRow("0 off") << true << 0 << plainWorks + QStringLiteral("tls AUTH=534");
    QTest::newRow("1 offered") << true << 1
                               << plainWorks + QStringLiteral("tls AUTH=234 PASS=230 LIST-C=226 LIST-P=226");
    QTest::newRow("2 login needs TLS")
        << true << 2 << plainRefused + QStringLiteral("tls AUTH=234 PASS=230 LIST-C=226 LIST-P=226");
    QTest::newRow("3 data needs TLS too")
        << true << 3 << plainRefused + QStringLiteral("tls AUTH=234 PASS=230 LIST-C=521 LIST-P=226");
    QTest::newRow("1 without certificate") << false << 1 << plainWorks + QStringLiteral("tls AUTH=431");
    QTest::newRow("3 without certificate") << false << 3 << plainRefused + QStringLiteral("tls AUTH=431");
}

void tst_FtpTls::policies()
{
    QFETCH(bool, withCertificate);
    QFETCH(int, policy);
    QFETCH(QString, expected);
    m_server->Stop();
    StartServer(withCertificate ? m_context : nullptr, TlsPolicy(policy));
    const ClientRun run = Python(QStringLiteral("policy"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    QCOMPARE(run.out.trimmed(), expected);
    if (policy >= 2) {
        QTRY_VERIFY(m_handler.Count(QStringLiteral("tls refused 0 from 127.0.0.1")) == 1);
        QCOMPARE(m_handler.Count(QStringLiteral("login refused tls required")), 1);
    }
    if (policy == 3 && withCertificate)
        QTRY_VERIFY(m_handler.Count(QStringLiteral("tls refused 1 from 127.0.0.1: LIST")) == 1);
}

namespace {

// A TLS 1.2 client on a thread of its own (the server runs on the test's thread): AUTH TLS, USER,
// then a renegotiation. Returns what it saw, one word per step.
QString RenegotiatingClient(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        return QStringLiteral("no connection");
    auto readLine = [fd] {
        QByteArray line;
        char ch = 0;
        while (::recv(fd, &ch, 1, 0) == 1 && ch != '\n')
            line.append(ch);
        return line;
    };
    QString trace;
    readLine();
    ::send(fd, "AUTH TLS\r\n", 10, 0);
    trace += QString::fromLatin1(readLine().left(3));
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    trace += SSL_connect(ssl) == 1 ? QStringLiteral(" handshake") : QStringLiteral(" no-handshake");
    char reply[256] = {};
    SSL_write(ssl, "USER alice\r\n", 12);
    const int got = SSL_read(ssl, reply, sizeof(reply) - 1);
    trace += u' ' + QString::fromLatin1(reply, got > 3 ? 3 : 0);
    const bool renegotiated = SSL_renegotiate(ssl) == 1 && SSL_do_handshake(ssl) == 1 &&
                              SSL_write(ssl, "NOOP\r\n", 6) > 0 &&
                              SSL_read(ssl, reply, sizeof(reply) - 1) > 0;
    trace += renegotiated ? QStringLiteral(" renegotiated") : QStringLiteral(" refused");
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return trace;
}

} // namespace

void tst_FtpTls::renegotiationIsRefused()
{
    std::atomic<bool> done{false};
    QString trace;
    std::thread client([&] {
        trace = RenegotiatingClient(m_server->ServerPort());
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20'000);
    client.join();
    QCOMPARE(trace, QStringLiteral("234 handshake 331 refused"));
    QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected")), 1);
}

void tst_FtpTls::idleHandshakeIsClosedSilently()
{
    m_server->Stop();
    StartServer(m_context, TlsPolicy::Offered, 300);
    const ClientRun run = Python(QStringLiteral("silent_handshake"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected")), 1);
}

void tst_FtpTls::heldAuthReplyStartsTlsOnceSent()
{
    m_handler.holdReplyStartingWith = QStringLiteral("234");
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHost(QStringLiteral("127.0.0.1"), m_server->ServerPort());
    QTRY_VERIFY(client.canReadLine());
    client.readLine();
    client.write("AUTH TLS\r\n");
    QTRY_VERIFY(m_handler.held);
    QTest::qWait(100);
    QVERIFY(!client.canReadLine());
    m_handler.held->Resume();
    // The held 234 goes out in clear text; TLS starts only after it.
    QTRY_VERIFY(client.canReadLine());
    QVERIFY(client.readLine().startsWith("234"));
    client.startClientEncryption();
    QTRY_VERIFY(client.isEncrypted());
    client.write("PBSZ 0\r\n");
    QTRY_VERIFY(client.canReadLine());
    QCOMPARE(client.readLine(), QByteArray("200 PBSZ=0\r\n"));
}

void tst_FtpTls::curlClient_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedFile");
    const QStringList secure{QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("-k")};
    QTest::newRow("download") << secure + QStringList{QStringLiteral("-o"), QStringLiteral("%out/got.bin"),
                                                      QStringLiteral("@/big.bin")}
                              << QStringLiteral("%out/got.bin");
    QTest::newRow("download, pinned key")
        << QStringList{QStringLiteral("-sS"),          QStringLiteral("--ssl-reqd"),
                       QStringLiteral("-k"),           QStringLiteral("--pinnedpubkey"),
                       QStringLiteral("%key"),         QStringLiteral("-o"),
                       QStringLiteral("%out/got.bin"), QStringLiteral("@/big.bin")}
        << QStringLiteral("%out/got.bin");
    QTest::newRow("upload") << secure + QStringList{QStringLiteral("-T"), QStringLiteral("%home/big.bin"),
                                                    QStringLiteral("@/sent.bin")}
                            << QStringLiteral("%home/sent.bin");
}

void tst_FtpTls::curlClient()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedFile);
    const QString out = m_root->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    // The public key the certificate carries, as curl pins it.
    const QString pinned = m_root->filePath(QStringLiteral("pinned.pem"));
    {
        QFile certificate(m_certificates.filePath(QStringLiteral("c.pem")));
        QVERIFY(certificate.open(QIODevice::ReadOnly));
        const QByteArray pem = certificate.readAll();
        BIO* in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        X509* x509 = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        BIO* keyOut = BIO_new_file(QFile::encodeName(pinned).constData(), "w");
        QVERIFY(x509 && keyOut && PEM_write_bio_PUBKEY(keyOut, X509_get0_pubkey(x509)) == 1);
        BIO_free(keyOut);
        X509_free(x509);
        BIO_free(in);
    }
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("%out"), out).replace(QStringLiteral("%home"), m_home);
        argument.replace(QStringLiteral("%key"), pinned);
        if (argument.startsWith(u'@'))
            argument = QStringLiteral("ftp://alice:secret@127.0.0.1:%1%2")
                           .arg(m_server->ServerPort())
                           .arg(argument.mid(1));
    }
    const ClientRun run = RunClient(QStringLiteral("curl"), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    expectedFile.replace(QStringLiteral("%out"), out).replace(QStringLiteral("%home"), m_home);
    QFile got(expectedFile);
    QFile original(Home(QStringLiteral("big.bin")));
    QVERIFY(got.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == original.readAll());
    QTRY_VERIFY(m_handler.Count(QStringLiteral("encryption control=1 data=1")) == 1);
    QCOMPARE(m_handler.Count(QStringLiteral("tls refused")), 0);
}

void tst_FtpTls::lftpClient()
{
    const QString out = m_root->filePath(QStringLiteral("lftp"));
    QVERIFY(QDir().mkpath(out));
    const QString script =
        QStringLiteral("set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                       "set ssl:verify-certificate no; set net:max-retries 1; set net:timeout 10; "
                       "cd /; ls; lcd %1; get big.bin -o big.copy; put big.copy -o /lftp.bin; bye")
            .arg(out);
    const ClientRun run = RunLftp(m_server->ServerPort(), script);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QVERIFY(run.out.contains(QStringLiteral("small.txt")));
    QCOMPARE(QFileInfo(Home(QStringLiteral("lftp.bin"))).size(),
             QFileInfo(Home(QStringLiteral("big.bin"))).size());
    QCOMPARE(m_handler.Count(QStringLiteral("tls refused")), 0);
    QVERIFY(m_handler.Count(QStringLiteral("encryption control=1 data=1")) == 1);
}

QString tst_FtpTls::ServerUrl(const QString& scheme, quint16 port, const QString& path) const
{
    return QStringLiteral("%1://alice:secret@127.0.0.1:%2%3").arg(scheme).arg(port).arg(path);
}

void tst_FtpTls::curlReusesOneSessionForEveryTransfer()
{
    // One curl run, one control connection: downloads and an upload, each on a data connection
    // of its own resuming from the ticket the one before gave (TLS 1.3).
    const QString out = m_root->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const quint16 port = m_server->ServerPort();
    const QStringList common{QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("-k"),
                             QStringLiteral("--tlsv1.3")};
    const QStringList arguments =
        common +
        QStringList{QStringLiteral("-o"),
                    out + QStringLiteral("/1.bin"),
                    ServerUrl(QStringLiteral("ftp"), port, QStringLiteral("/big.bin")),
                    QStringLiteral("-o"),
                    out + QStringLiteral("/2.txt"),
                    ServerUrl(QStringLiteral("ftp"), port, QStringLiteral("/small.txt")),
                    QStringLiteral("--next")} +
        common +
        QStringList{QStringLiteral("-T"), Home(QStringLiteral("big.bin")),
                    ServerUrl(QStringLiteral("ftp"), port, QStringLiteral("/sent.bin")),
                    QStringLiteral("--next")} +
        common +
        QStringList{QStringLiteral("-o"),
                    out + QStringLiteral("/3.bin"),
                    ServerUrl(QStringLiteral("ftp"), port, QStringLiteral("/sent.bin")),
                    QStringLiteral("-o"),
                    out + QStringLiteral("/4.txt"),
                    ServerUrl(QStringLiteral("ftp"), port, QStringLiteral("/small.txt"))};
    const ClientRun run = RunClient(QStringLiteral("curl"), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    QFile original(Home(QStringLiteral("big.bin")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray big = original.readAll();
    for (const QString& name : {QStringLiteral("/1.bin"), QStringLiteral("/3.bin")}) {
        QFile got(out + name);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QVERIFY2(got.readAll() == big, qPrintable(name));
    }
    QCOMPARE(QFileInfo(out + QStringLiteral("/4.txt")).size(),
             QFileInfo(Home(QStringLiteral("small.txt"))).size());
    QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected")), 1);
    QCOMPARE(m_handler.Count(QStringLiteral("login alice")), 1);
    QCOMPARE(m_handler.Count(QStringLiteral("complete 1")), 5);
    QCOMPARE(m_handler.Count(QStringLiteral("complete 19 /sent.bin ok")), 1);
    QCOMPARE(m_handler.Count(QStringLiteral("tls refused")), 0);
}

void tst_FtpTls::tls12Suites_data()
{
    QTest::addColumn<QString>("keyType");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("accepted");
    const QStringList tls12{QStringLiteral("-tls1_2"), QStringLiteral("-cipher")};
    // The certificate the host makes (P-256) and an RSA one an office may configure.
    for (const QString& key : {QStringLiteral("ec"), QStringLiteral("rsa")}) {
        const QString kx = key == u"ec" ? QStringLiteral("ECDHE-ECDSA") : QStringLiteral("ECDHE-RSA");
        for (const QString& aead : {QStringLiteral("AES128-GCM-SHA256"), QStringLiteral("AES256-GCM-SHA384"),
                                    QStringLiteral("CHACHA20-POLY1305")})
            QTest::addRow("%s %s-%s", qPrintable(key), qPrintable(kx), qPrintable(aead))
                << key << tls12 + QStringList{kx + u'-' + aead} << true;
        // CBC with SHA-1 or SHA-2, whatever the key exchange.
        for (const QString& cbc :
             {QStringLiteral("AES128-SHA"), QStringLiteral("AES256-SHA384"), QStringLiteral("AES128-SHA256")})
            QTest::addRow("%s %s-%s refused", qPrintable(key), qPrintable(kx), qPrintable(cbc))
                << key << tls12 + QStringList{kx + u'-' + cbc} << false;
        QTest::addRow("%s TLS 1.3", qPrintable(key)) << key << QStringList{QStringLiteral("-tls1_3")} << true;
    }
    // Without forward secrecy, or with finite-field Diffie-Hellman.
    for (const QString& cipher :
         {QStringLiteral("AES128-GCM-SHA256"), QStringLiteral("AES256-SHA"),
          QStringLiteral("DHE-RSA-AES128-GCM-SHA256"), QStringLiteral("DHE-RSA-CHACHA20-POLY1305")})
        QTest::addRow("rsa %s refused", qPrintable(cipher))
            << QStringLiteral("rsa") << tls12 + QStringList{cipher} << false;
}

void tst_FtpTls::tls12Suites()
{
    QFETCH(QString, keyType);
    QFETCH(QStringList, options);
    QFETCH(bool, accepted);
    std::shared_ptr<const TlsContext> context = m_context;
    if (keyType == u"rsa") {
        const QString cert = m_certificates.filePath(QStringLiteral("rsa-c.pem"));
        const QString key = m_certificates.filePath(QStringLiteral("rsa-k.pem"));
        if (!QFileInfo::exists(cert)) {
            const ClientRun made =
                RunClient(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
            QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        }
        TlsContext::LoadError error;
        context = TlsContext::FromFiles(cert, key, &error);
        QVERIFY2(context, qPrintable(error.text));
    }
    m_server->Stop();
    StartServer(context, TlsPolicy::Offered);
    QProcess client;
    client.start(QStringLiteral("openssl"),
                 QStringList{QStringLiteral("s_client"), QStringLiteral("-connect"),
                             QStringLiteral("127.0.0.1:%1").arg(m_server->ServerPort()),
                             QStringLiteral("-starttls"), QStringLiteral("ftp")} +
                     options);
    client.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 30'000);
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    QCOMPARE(client.exitCode() == 0 && out.contains(QStringLiteral("Cipher is")) &&
                 !out.contains(QStringLiteral("Cipher is (NONE)")),
             accepted);
}

void tst_FtpTls::implicitTls_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("policy");
    QTest::newRow("python, data protected without PROT P, policy 3") << QStringLiteral("python") << 3;
    QTest::newRow("curl ftps://") << QStringLiteral("curl") << 1;
    QTest::newRow("lftp ftps://") << QStringLiteral("lftp") << 2;
    QTest::newRow("gnutls-cli, TLS 1.2") << QStringLiteral("gnutls-cli") << 3;
}

void tst_FtpTls::implicitTls()
{
    QFETCH(QString, client);
    QFETCH(int, policy);
    m_server->Stop();
    StartServer(m_context, TlsPolicy(policy));
    const quint16 port = m_server->ImplicitTlsServerPort();
    QVERIFY(port != 0 && port != m_server->ServerPort());
    ClientRun run;
    const QString out = m_root->filePath(QStringLiteral("got.bin"));
    if (client == u"python") {
        run = RunClient(QStringLiteral("python3"),
                        {QStringLiteral(FTPD_CLIENTS_DIR "/ftps_client.py"), QStringLiteral("implicit"),
                         QString::number(port), QStringLiteral("alice"), QStringLiteral("secret")});
        QTRY_VERIFY(m_handler.Count(QStringLiteral("complete 19 /implicit.bin ok")) == 1);
    } else if (client == u"curl") {
        run = RunClient(QStringLiteral("curl"),
                        {QStringLiteral("-sS"), QStringLiteral("-k"), QStringLiteral("-o"), out,
                         ServerUrl(QStringLiteral("ftps"), port, QStringLiteral("/big.bin")),
                         QStringLiteral("--next"), QStringLiteral("-sS"), QStringLiteral("-k"),
                         QStringLiteral("-T"), Home(QStringLiteral("small.txt")),
                         ServerUrl(QStringLiteral("ftps"), port, QStringLiteral("/up.txt"))});
        QCOMPARE(QFileInfo(out).size(), QFileInfo(Home(QStringLiteral("big.bin"))).size());
        QCOMPARE(QFileInfo(Home(QStringLiteral("up.txt"))).size(),
                 QFileInfo(Home(QStringLiteral("small.txt"))).size());
    } else if (client == u"gnutls-cli") {
        // A login on the control connection alone, in TLS 1.2 with GnuTLS's own choice of suite.
        QProcess gnutls;
        gnutls.setProcessChannelMode(QProcess::MergedChannels);
        gnutls.start(QStringLiteral("gnutls-cli"),
                     {QStringLiteral("--insecure"), QStringLiteral("--crlf"),
                      QStringLiteral("--priority=NORMAL:-VERS-ALL:+VERS-TLS1.2"), QStringLiteral("--port"),
                      QString::number(port), QStringLiteral("127.0.0.1")});
        QByteArray said;
        const auto saw = [&](const char* text) {
            said += gnutls.readAllStandardOutput();
            return said.contains(text);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(saw("220 "), said.constData(), 20'000);
        // One line at a time: gnutls-cli turns only the line end of each read into CR LF.
        for (const auto& [line, reply] : {std::pair{"USER alice\n", "331 "},
                                          std::pair{"PASS secret\n", "230 "}, std::pair{"QUIT\n", "221 "}}) {
            gnutls.write(line);
            QTRY_VERIFY2_WITH_TIMEOUT(saw(reply), said.right(300).constData(), 20'000);
        }
        gnutls.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(gnutls.state() == QProcess::NotRunning, 20'000);
        QVERIFY2(said.contains("(TLS1.2-X.509)-(ECDHE-"), said.constData());
        QTRY_COMPARE(m_handler.Count(QStringLiteral("disconnected")), 1);
        run.exitCode = 0;
    } else {
        run = RunClient(
            QStringLiteral("lftp"),
            {QStringLiteral("-e"),
             QStringLiteral("set ssl:verify-certificate no; set net:max-retries 1; set net:timeout 10; "
                            "get /big.bin -o %1; bye")
                 .arg(out),
             ServerUrl(QStringLiteral("ftps"), port, QString())});
        QCOMPARE(QFileInfo(out).size(), QFileInfo(Home(QStringLiteral("big.bin"))).size());
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700) + run.out.right(300)));
    QTRY_VERIFY(m_handler.Count(QStringLiteral("encryption control=1 data=1")) >= 1);
    QCOMPARE(m_handler.Count(QStringLiteral("tls refused")), 0);
}

void tst_FtpTls::silentDataConnectionFailsWithinConnectTimeout()
{
    // The stall time-out stays far longer than the client waits for its answer.
    FtpOptions options;
    options.dataConnectTimeoutMs = 1000;
    m_server->Stop();
    StartServer(m_context, TlsPolicy::Offered, 300'000, options);
    const ClientRun run = Python(QStringLiteral("silent_data_thief"));
    QVERIFY2(run.exitCode == 0 && run.out.contains(QStringLiteral("OK")), qPrintable(run.err.right(700)));
    QTRY_COMPARE(m_handler.Count(QStringLiteral("tls refused 5 from 127.0.0.1: TLS handshake timed out")), 1);
}

void tst_FtpTls::silentConnectionsLeaveWithinLoginTimeout_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("idle TCP connections") << QStringLiteral("tcp");
    QTest::newRow("handshakes that never start after AUTH TLS") << QStringLiteral("auth");
    QTest::newRow("implicit FTPS connections without a ClientHello") << QStringLiteral("implicit");
}

void tst_FtpTls::silentConnectionsLeaveWithinLoginTimeout()
{
    // 100 connections from one address that never log in fill its places (the default limit);
    // the device at that address is refused until they are closed, then gets in.
    QFETCH(QString, mode);
    FtpOptions options;
    options.loginTimeoutMs = 3000;
    options.limitReportIntervalMs = 300;
    m_server->Stop();
    StartServer(m_context, TlsPolicy::Offered, 300'000, options);
    QCOMPARE(m_server->Options().maxConnectionsPerAddress, 100);
    const quint16 crowdPort =
        mode == u"implicit" ? m_server->ImplicitTlsServerPort() : m_server->ServerPort();
    const ClientRun run =
        Python(QStringLiteral("crowd"),
               QStringLiteral("%1:%2:%3").arg(crowdPort).arg(m_server->ServerPort()).arg(mode));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err.right(700)));
    const int refused = run.out.section(u'\n', 0, 0).section(u' ', 1).toInt();
    QVERIFY(refused > 0);
    // Every refusal reported, the first at once, the rest gathered.
    QTRY_COMPARE(m_handler.refusedAtLimit, refused);
    QCOMPARE(m_handler.Count(QStringLiteral("limit refused 1 from 127.0.0.1")) >= 1, true);
    QVERIFY(m_handler.Count(QStringLiteral("limit refused")) < refused || refused == 1);
    QTRY_COMPARE(m_server->ConnectionCount(), 0);
}

QTEST_GUILESS_MAIN(tst_FtpTls)
#include "tst_FtpTls.moc"

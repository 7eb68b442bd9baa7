// Explicit FTPS in the engine, driven by real clients (python3 ftplib, curl, lftp) on 127.0.0.1.
#include "RecordingHandler.h"
#include "TestSupport.h"

#include "ftpd/FtpServer.h"
#include "ftpd/SelfSignedCertificate.h"
#include "ftpd/TlsContext.h"

#include <QDir>
#include <QFile>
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
    void lftpClient();

private:
    void StartServer(std::shared_ptr<const TlsContext> context, TlsPolicy policy,
                     int idleTimeoutMs = 300'000);
    ClientRun Python(const QString& scenario);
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

void tst_FtpTls::StartServer(std::shared_ptr<const TlsContext> context, TlsPolicy policy, int idleTimeoutMs)
{
    FtpOptions options;
    options.failedLoginDelayMs = 50;
    options.idleTimeoutMs = idleTimeoutMs;
    m_server = std::make_unique<FtpServer>(&m_handler, options);
    m_server->SetListenAddress(QHostAddress::LocalHost);
    m_server->SetPort(0);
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

ClientRun tst_FtpTls::Python(const QString& scenario)
{
    return RunClient(QStringLiteral("python3"), {QStringLiteral(FTPD_CLIENTS_DIR "/ftps_client.py"), scenario,
                                                 QString::number(m_server->ServerPort()),
                                                 QStringLiteral("alice"), QStringLiteral("secret")});
}

void tst_FtpTls::pythonClient_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expectedEvent");
    QTest::addColumn<QString>("absentEvent");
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
    QCOMPARE(QFileInfo(Home(QStringLiteral("fresh.bin"))).size(), 0);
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

QTEST_GUILESS_MAIN(tst_FtpTls)
#include "tst_FtpTls.moc"

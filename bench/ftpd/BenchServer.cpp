// Hosts the FTP engine for the benchmark: one user, one home folder, optionally a slow password
// check (PBKDF2-SHA256) done off the server's thread, as the real host does it.
// Usage: ftpd_bench_server HOME USER PASSWORD [--slow-hash] [--tls CERT KEY]; prints
// "PORT <n> <ms of one check>", ends at EOF on stdin. With --tls, TLS is required for logins and data.
#include "ftpd/Deferral.h"
#include "ftpd/FtpEventHandler.h"
#include "ftpd/FtpServer.h"
#include "ftpd/FtpUser.h"
#include "ftpd/TlsContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {

// About 0.1 s per check on the machines we measured on, like the host's stored hashes.
constexpr int SlowRounds = 20000;

QByteArray Derive(const QString& password)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), "velmaris-bench",
                                              SlowRounds, 32);
}

class BenchHandler final : public ftpd::FtpEventHandler
{
public:
    BenchHandler(QString home, QString user, QString password, bool slow)
        : m_home(std::move(home)), m_user(std::move(user)), m_password(std::move(password)), m_slow(slow),
          m_stored(slow ? Derive(m_password) : QByteArray())
    {
    }

    void LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                       int& action) override
    {
        user.SetHomeDir(m_home);
        if (!m_slow) {
            action = (login == m_user && password == m_password) ? 1 : 0;
            return;
        }
        std::shared_ptr<ftpd::Deferral> deferral = user.Defer();
        const bool nameOk = login == m_user;
        const QByteArray stored = m_stored;
        QThreadPool::globalInstance()->start([deferral, nameOk, stored, password] {
            deferral->Resume(nameOk && Derive(password) == stored ? 1 : 0);
        });
    }
    void TransferComplete(ftpd::FtpUser&, bool) override {}
    void Disconnected(ftpd::FtpUser&) override {}
    void Response(ftpd::FtpUser&, QString&) override {}

private:
    QString m_home, m_user, m_password;
    bool m_slow;
    QByteArray m_stored;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: ftpd_bench_server HOME USER PASSWORD [--slow-hash] [--tls CERT KEY]\n");
        return 2;
    }
    const bool slow = args.contains(QStringLiteral("--slow-hash"));
    QElapsedTimer hashTimer;
    hashTimer.start();
    BenchHandler handler(args[1], args[2], args[3], slow);
    ftpd::FtpOptions options;
    options.maxConnections = 2000;
    options.maxConnectionsPerAddress = 2000;
    ftpd::FtpServer server(&handler, options);
    server.SetListenAddress(QHostAddress::LocalHost);
    server.SetPort(0);
    if (const qsizetype tls = args.indexOf(QStringLiteral("--tls")); tls > 0) {
        ftpd::TlsContext::LoadError error;
        auto context = ftpd::TlsContext::FromFiles(args.value(tls + 1), args.value(tls + 2), &error);
        if (!context) {
            std::fprintf(stderr, "%s\n", qPrintable(error.text));
            return 1;
        }
        server.SetTls(std::move(context), ftpd::TlsPolicy::RequiredForLoginAndData);
    }
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("PORT %u %lld\n", unsigned(server.ServerPort()), slow ? qint64(hashTimer.elapsed()) : 0LL);
    std::fflush(stdout);
    QSocketNotifier stdinWatch(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinWatch, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            app.quit();
    });
    const int code = app.exec();
    server.Stop();
    return code;
}

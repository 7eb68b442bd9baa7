// Our FTP engine against vsftpd over explicit TLS (FTPS), in the same run, over loopback, with
// curl as the client: 1 GiB download and upload, and 100 short sessions 10 at a time (login,
// PROT P, 100 KiB download, quit). Both servers require TLS for logins and data connections.
// Usage: ftpd_tls_bench [--size-mib N] [--runs N] [--sessions N]
#include "BenchSupport.h"
#include "Vsftpd.h"

#include "ftpd/SelfSignedCertificate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>

extern char** environ;

namespace {

struct Target
{
    const char* name;
    quint16 port;
    QString login; // "user:password"
};

// Runs curl with its output thrown away; true when it succeeded.
bool Curl(const QStringList& arguments)
{
    std::vector<QByteArray> storage{QByteArrayLiteral("curl")};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QStringList Secure(const Target& t)
{
    // TLS for login and data; certificates are self-signed on both sides.
    return {QStringLiteral("-sS"), QStringLiteral("--ssl-reqd"), QStringLiteral("-k"),
            QStringLiteral("--user"), t.login};
}

QString Url(const Target& t, const QString& path)
{
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(t.port).arg(path);
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

double DownloadMBs(const Target& t, qint64 size)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok = Curl(Secure(t) + QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                 Url(t, QStringLiteral("big.bin"))});
    return ok ? double(size) / Seconds(timer) / 1e6 : 0;
}

double UploadMBs(const Target& t, const QString& source, qint64 size)
{
    QElapsedTimer timer;
    timer.start();
    const bool ok =
        Curl(Secure(t) + QStringList{QStringLiteral("-T"), source,
                                     Url(t, QStringLiteral("up/%1.bin").arg(QLatin1String(t.name)))});
    return ok ? double(size) / Seconds(timer) / 1e6 : 0;
}

// `count` sessions, 10 at a time, each a curl of its own: connect, AUTH TLS, login, PROT P,
// 100 KiB download, quit. Seconds; failures counted.
double ShortSessions(const Target& t, int count, int* failures)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const double seconds = TimeOnThreads(10, [&] {
        while (next++ < count) {
            if (!Curl(Secure(t) + QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                              Url(t, QStringLiteral("small.bin"))}))
                ++failed;
        }
    });
    *failures = failed;
    return seconds;
}

template <typename Measure>
void Alternate(int runs, Measure measure, std::vector<double>* ours, std::vector<double>* theirs)
{
    // Alternate who goes first, so neither always runs on a warmer machine.
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            ours->push_back(measure(true));
            theirs->push_back(measure(false));
        } else {
            theirs->push_back(measure(false));
            ours->push_back(measure(true));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, qint64 fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 ? args.value(at + 1).toLongLong() : fallback;
    };
    const qint64 size = option("--size-mib", 1024) << 20;
    const int runs = int(option("--runs", 3));
    const int sessions = int(option("--sessions", 100));

    QTemporaryDir work;
    const QString root = ServedFolder(work);
    const QString source = work.filePath(QStringLiteral("source.bin"));
    if (!WriteFile(root + QStringLiteral("/big.bin"), size) ||
        !WriteFile(root + QStringLiteral("/small.bin"), 100 * 1024) || !WriteFile(source, size)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    QString error;
    const QString cert = work.filePath(QStringLiteral("ours.crt"));
    const QString key = work.filePath(QStringLiteral("ours.key"));
    const QString theirCert = work.filePath(QStringLiteral("vsftpd.crt"));
    const QString theirKey = work.filePath(QStringLiteral("vsftpd.key"));
    if (!ftpd::MakeSelfSignedCertificate(QStringLiteral("localhost"), 30, cert, key, &error) ||
        !ftpd::MakeSelfSignedCertificate(QStringLiteral("localhost"), 30, theirCert, theirKey, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    Vsftpd vsftpd;
    const QString tlsConfig =
        QStringLiteral("ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                       "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n"
                       "rsa_cert_file=%1\nrsa_private_key_file=%2\n")
            .arg(theirCert, theirKey);
    if (!vsftpd.Start(root, work.filePath(QStringLiteral("vsftpd.conf")), tlsConfig)) {
        std::fprintf(stderr, "cannot start vsftpd\n");
        return 1;
    }
    OurServer ours;
    if (!ours.Start(root, {QStringLiteral("--tls"), cert, key})) {
        std::fprintf(stderr, "cannot start ftpd_bench_server\n");
        return 1;
    }
    const Target us{"ours", ours.port, QStringLiteral("alice:secret")};
    const Target them{"vsftpd", vsftpd.Port(), QStringLiteral("anonymous:bench@")};
    auto pick = [&](bool mine) -> const Target& { return mine ? us : them; };

    std::printf("%-44s %10s %10s %-5s  %s\n", "FTPS (TLS), curl", "ours", "vsftpd", "",
                "ratio (>1: ours better)");
    std::vector<double> a, b;
    Alternate(
        runs, [&](bool mine) { return DownloadMBs(pick(mine), size); }, &a, &b);
    Row("download 1 file over TLS (median)", Median(a), Median(b), true, "MB/s");
    a.clear();
    b.clear();
    Alternate(
        runs, [&](bool mine) { return UploadMBs(pick(mine), source, size); }, &a, &b);
    Row("upload 1 file over TLS (median)", Median(a), Median(b), true, "MB/s");
    a.clear();
    b.clear();
    int failOurs = 0, failTheirs = 0;
    Alternate(
        runs, [&](bool mine) { return ShortSessions(pick(mine), sessions, mine ? &failOurs : &failTheirs); },
        &a, &b);
    const QByteArray label = QByteArray::number(sessions) + " short TLS sessions, 10 at a time (median)";
    Row(label.constData(), Median(a), Median(b), false, "s");
    std::printf("%-44s %10d %10d\n", "  failed sessions (last run)", failOurs, failTheirs);
    vsftpd.Stop();
    return 0;
}

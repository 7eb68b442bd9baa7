// Our FTP engine against vsftpd on the same machine, in the same run, over loopback:
// 1 GiB download and upload, 200 short sessions 20 at a time, 300 concurrent logins (with a
// cheap and with a slow password check), and the memory both hold for those 300 sessions.
// Usage: ftpd_bench [--size-mib N] [--runs N] [--download-only | --sessions-only]
#include "BenchSupport.h"
#include "MiniClient.h"
#include "Vsftpd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

namespace {

struct Target
{
    const char* name;
    uint16_t port;
    std::string user;
    std::string password;
    std::function<double()> memoryMb;
};

// Proportional set size: pages shared between vsftpd's processes are counted once in all.
double RssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// vsftpd runs two processes per session: add up the whole tree.
double TreeRssMb(qint64 root)
{
    std::multimap<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toLongLong(), pid);
    }
    double total = 0;
    std::vector<qint64> pending{root};
    while (!pending.empty()) {
        const qint64 pid = pending.back();
        pending.pop_back();
        total += RssMb(pid);
        const auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it)
            pending.push_back(it->second);
    }
    return total;
}

double DownloadGBs(const Target& t, int64_t size)
{
    MiniClient client;
    if (!client.Connect(t.port) || !client.Login(t.user, t.password))
        return 0;
    QElapsedTimer timer;
    timer.start();
    const int64_t got = client.Retrieve("big.bin");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    client.Quit();
    return got == size ? double(size) / seconds / 1e9 : 0;
}

double UploadGBs(const Target& t, const QString& file, int64_t size)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    MiniClient client;
    if (fd < 0 || !client.Connect(t.port) || !client.Login(t.user, t.password))
        return 0;
    QElapsedTimer timer;
    timer.start();
    const bool ok = client.Store(std::string("up/") + t.name + ".bin", fd, size);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        std::fprintf(stderr, "%s: upload failed: %s\n", t.name, client.LastReply().c_str());
    ::close(fd);
    client.Quit();
    return ok ? double(size) / seconds / 1e9 : 0;
}

// 200 sessions, 20 at a time: log in, download 100 KiB, quit. Seconds, and failures.
double ShortSessions(const Target& t, int* failures)
{
    std::atomic<int> failed{0};
    const double seconds = TimeOnThreads(20, [&] {
        for (int i = 0; i < 10; ++i) {
            MiniClient client;
            if (!client.Connect(t.port) || !client.Login(t.user, t.password) ||
                client.Retrieve("small.bin") != 100 * 1024) {
                if (++failed <= 3)
                    std::fprintf(stderr, "%s: session failed: %s\n", t.name, client.LastReply().c_str());
            }
            client.Quit();
        }
    });
    *failures = failed;
    return seconds;
}

// 300 connections logging in at once; all held open while memory is read. Seconds.
double ConcurrentLogins(const Target& t, int count, int* failures, double* memoryMb)
{
    std::vector<MiniClient> clients(static_cast<size_t>(count));
    std::atomic<int> failed{0};
    std::atomic<int> done{0};
    std::atomic<bool> release{false};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    std::atomic<qint64> lastNs{0};
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([&, i] {
            if (!clients[size_t(i)].Connect(t.port) || !clients[size_t(i)].Login(t.user, t.password))
                ++failed;
            qint64 now = timer.nsecsElapsed();
            qint64 seen = lastNs.load();
            while (now > seen && !lastNs.compare_exchange_weak(seen, now)) {
            }
            ++done;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            clients[size_t(i)].Quit();
        });
    }
    while (done < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *memoryMb = t.memoryMb();
    release = true;
    for (std::thread& worker : workers)
        worker.join();
    *failures = failed;
    return double(lastNs.load()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const QStringList args = app.arguments();
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size-mib"));
    const int64_t size = int64_t(sizeAt > 0 ? args.value(sizeAt + 1).toLongLong() : 1024) << 20;
    const bool onlySessions = args.contains(QStringLiteral("--sessions-only"));
    const bool onlyDownload = args.contains(QStringLiteral("--download-only"));
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt > 0 ? args.value(runsAt + 1).toInt() : 3;

    QTemporaryDir work;
    const QString root = ServedFolder(work);
    if (!WriteFile(root + QStringLiteral("/big.bin"), size) ||
        !WriteFile(root + QStringLiteral("/small.bin"), 100 * 1024)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 1;
    }
    const QString source = work.filePath(QStringLiteral("source.bin"));
    QFile::copy(root + QStringLiteral("/big.bin"), source);

    Vsftpd vsftpd;
    if (!vsftpd.Start(root, work.filePath(QStringLiteral("vsftpd.conf")))) {
        std::fprintf(stderr, "cannot start vsftpd\n");
        return 1;
    }
    OurServer ours;
    if (!ours.Start(root)) {
        std::fprintf(stderr, "cannot start ftpd_bench_server\n");
        return 1;
    }
    const qint64 ourPid = ours.process.processId();
    const qint64 theirPid = vsftpd.Pid();
    const Target us{"ours", ours.port, "alice", "secret", [&] { return RssMb(ourPid); }};
    const Target them{"vsftpd", vsftpd.Port(), "anonymous", "bench@", [&] { return TreeRssMb(theirPid); }};

    std::printf("%-44s %10s %10s %-5s  %s\n", "", "ours", "vsftpd", "", "ratio (>1: ours better)");
    std::vector<double> a, b;
    // Alternate who goes first, so neither always runs on a warmer machine.
    for (int i = 0; i < runs && !onlySessions; ++i) {
        if (i % 2 == 0) {
            a.push_back(DownloadGBs(us, size));
            b.push_back(DownloadGBs(them, size));
        } else {
            b.push_back(DownloadGBs(them, size));
            a.push_back(DownloadGBs(us, size));
        }
    }
    Row("download 1 file, loopback (median)", Median(a), Median(b), true, "GB/s");
    if (onlyDownload)
        return 0;
    a.clear();
    b.clear();
    for (int i = 0; i < runs && !onlySessions; ++i) {
        if (i % 2 == 0) {
            a.push_back(UploadGBs(us, source, size));
            b.push_back(UploadGBs(them, source, size));
        } else {
            b.push_back(UploadGBs(them, source, size));
            a.push_back(UploadGBs(us, source, size));
        }
    }
    Row("upload 1 file, loopback (median)", Median(a), Median(b), true, "GB/s");

    int failOurs = 0, failTheirs = 0;
    const double shortOurs = ShortSessions(us, &failOurs);
    const double shortTheirs = ShortSessions(them, &failTheirs);
    Row("200 short sessions, 20 at a time", shortOurs, shortTheirs, false, "s");
    std::printf("%-44s %10d %10d\n", "  failed sessions", failOurs, failTheirs);

    if (onlySessions)
        return 0;
    double memOurs = 0, memTheirs = 0;
    const double loginOurs = ConcurrentLogins(us, 300, &failOurs, &memOurs);
    const double loginTheirs = ConcurrentLogins(them, 300, &failTheirs, &memTheirs);
    Row("300 concurrent logins (cheap check)", loginOurs, loginTheirs, false, "s");
    Row("memory held by 300 sessions (PSS)", memOurs, memTheirs, false, "MB");
    std::printf("%-44s %10d %10d\n", "  failed logins", failOurs, failTheirs);

    OurServer slow;
    if (slow.Start(root, {QStringLiteral("--slow-hash")})) {
        const qint64 slowPid = slow.process.processId();
        const Target slowTarget{"ours-slow", slow.port, "alice", "secret", [&] { return RssMb(slowPid); }};
        double memSlow = 0;
        int failSlow = 0;
        const double loginSlow = ConcurrentLogins(slowTarget, 300, &failSlow, &memSlow);
        std::printf("%-44s %10d ms\n", "one slow password check (PBKDF2-SHA256)", slow.hashMs);
        Row("300 concurrent logins, ours slow check", loginSlow, loginTheirs, false, "s");
        std::printf("%-44s %10d\n", "  failed logins", failSlow);
    }
    vsftpd.Stop();
    return 0;
}

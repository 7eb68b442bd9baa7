// What the "Connessioni" window costs the transfers: the real FTP service in this process, with
// the window open and refreshing, against the same with it closed. See bench/README.md.
#include "../ftpd/MiniClient.h"

#include "agents/AgentsDatabase.h"
#include "connections/ConnectionsModel.h"
#include "connections/frmConnessioni.h"
#include "ftp/FtpService.h"
#include "ftp/PacketZip.h"
#include "ftpd/FtpServer.h"
#include "host/HostContext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr const char* Password = "Segreta";

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// Runs work on a thread of its own while this thread's event loop serves the host; returns
// when the work is done.
void WhileServing(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    worker.join();
}

struct Bench
{
    QTemporaryDir profile;
    int agents = 200;
    std::unique_ptr<HostContext> context;
    std::unique_ptr<FtpService> service;
    quint16 port = 0;
    QString bigFile;
    QString packet;

    QString Mailbox(int i) const
    {
        return profile.filePath(QStringLiteral("Users/A%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    static std::string Code(int i)
    {
        return QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
    }

    bool Prepare(qint64 sizeMib)
    {
        qputenv("USERPROFILE", profile.path().toLocal8Bit());
        port = FreePort();
        const QString ini =
            QStringLiteral("[General]\nFtpPort=%1\nFtpBindIP=127.0.0.1\nLanIP=127.0.0.1\n"
                           "WanIP=127.0.0.1\nWanIPUrl=http://127.0.0.1:%2/\nUsersPath=%3\nDBPath=%4\n")
                .arg(port)
                .arg(FreePort())
                .arg(profile.filePath(QStringLiteral("Users")), profile.path());
        if (!Write(profile.filePath(QStringLiteral("Velmaris.ini")), ini.toUtf8()))
            return false;
        {
            AgentsDatabase db;
            db.Open(profile.path(), true);
            const QByteArray outbox = Noise(50 * 1024) + QByteArray(50 * 1024, 'o');
            for (int i = 0; i < agents; ++i) {
                db.AddAgent(QString::fromStdString(Code(i)), QString::fromLatin1(Password),
                            QStringLiteral("Agente"));
                for (const char* folder : {"inbox", "outbox", "temp"})
                    QDir().mkpath(Mailbox(i) + u'/' + QString::fromLatin1(folder));
                Write(Mailbox(i) + QStringLiteral("/outbox/listino.dat"), outbox);
            }
        }
        QDir().mkpath(profile.filePath(QStringLiteral("Users/Images")));
        // The device's data packet: 100 KiB, half of it noise.
        const QString source = profile.filePath(QStringLiteral("ordini.txt"));
        packet = profile.filePath(QStringLiteral("dati.zip"));
        Write(source, Noise(50 * 1024) + QByteArray(50 * 1024, 'x'));
        PacketZip::Make(packet, {source});
        bigFile = profile.filePath(QStringLiteral("big.bin"));
        QFile big(bigFile);
        if (!big.open(QIODevice::WriteOnly))
            return false;
        const QByteArray chunk = Noise(8 * 1024 * 1024);
        for (qint64 written = 0; written < sizeMib * 1024 * 1024; written += chunk.size())
            big.write(chunk);
        big.close();

        context = std::make_unique<HostContext>(profile.path());
        context->LoadSettings();
        service = std::make_unique<FtpService>(*context);
        service->CreateServer();
        service->mnuStartFTP_Click();
        return service->FtpD().IsListening();
    }

    // MB/s of one download of the big file, or -1.
    double Download()
    {
        double rate = -1;
        WhileServing([&] {
            MiniClient client;
            if (!client.Connect(port) || !client.Login(Code(0), Password))
                return;
            // The login emptied temp; the file goes there as a packet would.
            const std::string target = QString(Mailbox(0) + QStringLiteral("/temp/big.bin")).toStdString();
            ::unlink(target.c_str());
            if (::link(bigFile.toLocal8Bit().constData(), target.c_str()) != 0)
                return;
            QElapsedTimer timer;
            timer.start();
            const int64_t bytes = client.Retrieve("/Temp/big.bin");
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            client.Quit();
            if (bytes > 0)
                rate = double(bytes) / 1e6 / seconds;
        });
        return rate;
    }

    // Seconds for every agent's session (log in, download its packet, upload a data packet,
    // quit), `parallel` at a time; failures counted.
    double Sessions(int parallel, int* failures)
    {
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        QElapsedTimer timer;
        timer.start();
        WhileServing([&] {
            std::vector<std::thread> workers;
            for (int w = 0; w < parallel; ++w) {
                workers.emplace_back([&] {
                    const int fd = ::open(packet.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
                    struct stat st
                    {
                    };
                    ::fstat(fd, &st);
                    for (int i = next++; i < agents; i = next++) {
                        MiniClient client;
                        const bool ok = client.Connect(port) && client.Login(Code(i), Password) &&
                                        client.Retrieve("/Temp/pktPC.zip") > 0 &&
                                        client.Store("/Temp/dati.zip", fd, st.st_size);
                        client.Quit();
                        if (!ok)
                            ++failed;
                    }
                    ::close(fd);
                });
            }
            for (std::thread& worker : workers)
                worker.join();
        });
        *failures = failed;
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // Outboxes refilled and inboxes emptied, so every round of sessions does the same work.
    void ResetMailboxes()
    {
        const QByteArray outbox = Noise(50 * 1024) + QByteArray(50 * 1024, 'o');
        for (int i = 0; i < agents; ++i) {
            Write(Mailbox(i) + QStringLiteral("/outbox/listino.dat"), outbox);
            QDir inbox(Mailbox(i) + QStringLiteral("/inbox"));
            for (const QString& name : inbox.entryList(QDir::Files))
                inbox.remove(name);
        }
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString& name, int fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int sizeMib = option(QStringLiteral("--size-mib"), 1024);
    const int runs = option(QStringLiteral("--runs"), 5);
    const int parallel = option(QStringLiteral("--parallel"), 20);

    Bench bench;
    bench.agents = option(QStringLiteral("--sessions"), 200);
    if (!bench.Prepare(sizeMib)) {
        std::fprintf(stderr, "connections_bench: the host could not be prepared\n");
        return 1;
    }
    frmConnessioni window(bench.service->connections());
    // Rows the window repainted, added or removed: what it showed while open.
    int updates = 0;
    QObject::connect(&window.model(), &QAbstractItemModel::dataChanged, [&updates] { ++updates; });
    QObject::connect(&window.model(), &QAbstractItemModel::rowsInserted, [&updates] { ++updates; });
    QObject::connect(&window.model(), &QAbstractItemModel::rowsRemoved, [&updates] { ++updates; });

    // What one refresh of the open window costs the UI thread (model read and repaint), timed
    // on a timer of its own beside the window's while the devices are served.
    std::vector<double> refreshMicros;
    QTimer probe;
    probe.setInterval(ConnectionsModel::RefreshIntervalMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QElapsedTimer timer;
        timer.start();
        window.model().Refresh();
        window.grid().viewport()->repaint();
        refreshMicros.push_back(double(timer.nsecsElapsed()) / 1e3);
    });

    std::vector<double> closedRate, openRate, closedTime, openTime, rateRatios, timeRatios;
    int closedFailures = 0, openFailures = 0;
    // Alternated, so a slower moment of a shared machine weighs on both.
    for (int run = 0; run < runs; ++run) {
        // Each order in turn, so neither state always follows the other's work.
        for (const bool open : {run % 2 == 1, run % 2 == 0}) {
            if (open) {
                window.show();
                probe.start();
            } else {
                probe.stop();
                window.hide();
            }
            // Settled first: the first showing lays out and paints the window once.
            QEventLoop settle;
            QTimer::singleShot(500, &settle, &QEventLoop::quit);
            settle.exec();
            // A download is short: three of them, their median.
            (open ? openRate : closedRate)
                .push_back(Median({bench.Download(), bench.Download(), bench.Download()}));
            bench.ResetMailboxes();
            int failures = 0;
            (open ? openTime : closedTime).push_back(bench.Sessions(parallel, &failures));
            (open ? openFailures : closedFailures) += failures;
        }
        rateRatios.push_back(openRate.back() / closedRate.back());
        timeRatios.push_back(closedTime.back() / openTime.back());
    }
    probe.stop();
    window.hide();
    const double rateClosed = Median(closedRate), rateOpen = Median(openRate);
    const double timeClosed = Median(closedTime), timeOpen = Median(openTime);
    std::printf("Connessioni window: open and refreshing every %d ms, against closed (median of %d runs)\n",
                ConnectionsModel::RefreshIntervalMs, runs);
    std::printf("%-34s %12s %12s %8s\n", "figure", "closed", "open", "ratio");
    std::printf("%-34s %9.0f MB/s %7.0f MB/s %8.3f\n",
                QStringLiteral("download %1 MiB").arg(sizeMib).toUtf8().constData(), rateClosed, rateOpen,
                rateOpen / rateClosed);
    std::printf("%-34s %10.2f s %10.2f s %8.3f\n",
                QStringLiteral("%1 short sessions, %2 at a time")
                    .arg(bench.agents)
                    .arg(parallel)
                    .toUtf8()
                    .constData(),
                timeClosed, timeOpen, timeClosed / timeOpen);
    std::printf("failed sessions: closed %d, open %d; rows updated in the open window: %d\n", closedFailures,
                openFailures, updates);
    std::printf("median of the ratios of each run (closed and open back to back): download %.3f, sessions %.3f\n",
                Median(rateRatios), Median(timeRatios));
    std::printf(
        "one refresh of the open window (model and repaint) while serving: median %.0f us, max %.0f us over "
        "%zu; at %d a second %.2f %% of the UI thread\n",
        Median(refreshMicros),
        refreshMicros.empty() ? 0.0 : *std::max_element(refreshMicros.begin(), refreshMicros.end()),
        refreshMicros.size(), 1000 / ConnectionsModel::RefreshIntervalMs,
        Median(refreshMicros) * (1000.0 / ConnectionsModel::RefreshIntervalMs) / 1e4);
    std::printf("goal: ratio >= 0.970 for both\n");
    bench.service->mnuStopFTP_Click();
    return 0;
}

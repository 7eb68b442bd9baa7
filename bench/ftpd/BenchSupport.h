#pragma once

// What the FTP benchmarks share: our engine in a process of its own, the test files, the table.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `work` on `threads` threads at once; the wall time until the last ends, in seconds.
inline double TimeOnThreads(int threads, const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back(work);
    for (std::thread& worker : workers)
        worker.join();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The folder both servers serve, inside `work`, with its "up" folder for uploads; `work` is
// opened to others, since vsftpd serves it as its anonymous user.
inline QString ServedFolder(const QTemporaryDir& work)
{
    const QString root = work.filePath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/up"));
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    return root;
}

inline bool WriteFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 << 20, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 written = 0; written < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// ftpd_bench_server beside this program; extra arguments (--slow-hash, --tls CERT KEY) passed on.
struct OurServer
{
    QProcess process;
    uint16_t port = 0;
    int hashMs = 0;
    bool Start(const QString& home, const QStringList& extra = {})
    {
        const QStringList args = QStringList{home, QStringLiteral("alice"), QStringLiteral("secret")} + extra;
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ftpd_bench_server"), args);
        if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
            return false;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        port = uint16_t(line.section(u' ', 1, 1).toUInt());
        hashMs = line.section(u' ', 2, 2).toInt();
        return port != 0;
    }
    ~OurServer()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// One line of the table; the ratio is ">1" when ours is better.
inline void Row(const char* what, double ours, double theirs, bool higherIsBetter, const char* unit)
{
    const double ratio = theirs > 0 && ours > 0 ? (higherIsBetter ? ours / theirs : theirs / ours) : 0;
    std::printf("%-44s %10.3f %10.3f %-5s  x%.2f\n", what, ours, theirs, unit, ratio);
}

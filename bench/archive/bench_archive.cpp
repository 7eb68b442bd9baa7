// Times building and extracting packets with the archive classes against Info-ZIP's zip and unzip
// on the same data, in the same run, and prints the times, the sizes and the ratios.
//
//   bench_archive [--runs N] [--keep FOLDER]
//
// Data: an outbox of 100 text files (about 50 MB, table-like lines) and an images folder of 300
// JPEG-like files (about 300 MB of incompressible bytes behind a JPEG header).

#include "CGUnzipFiles.h"
#include "CGZipFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

void makeOutbox(const QString& folder)
{
    QDir().mkpath(folder);
    static const char* const words[] = {"cliente", "articolo", "ordine", "consegna", "Milano", "Roma", "Torino",
                                        "pagamento", "sconto", "quantita", "listino", "agente", "fattura",
                                        "Via", "Piazza", "Corso", "SRL", "SPA", "bonifico", "contanti"};
    QRandomGenerator random(2026);
    for (int f = 0; f < 100; ++f) {
        QByteArray text;
        text.reserve(530000);
        for (int line = 0; text.size() < 500000; ++line) {
            text += QByteArray::number(f * 100000 + line) + ';';
            for (int w = 0; w < 6; ++w)
                text += QByteArray(words[random.bounded(20)]) + QByteArray::number(random.bounded(1000)) + ';';
            text += QByteArray::number(random.bounded(100000) / 100.0, 'f', 2) + "\r\n";
        }
        writeFile(folder + QStringLiteral("/tabella%1.txt").arg(f, 3, 10, QLatin1Char('0')), text);
    }
}

void makeImages(const QString& folder)
{
    QDir().mkpath(folder);
    QRandomGenerator random(300);
    for (int f = 0; f < 300; ++f) {
        QByteArray data(1000 * 1000, '\0');
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        data[0] = char(0xFF);
        data[1] = char(0xD8);
        data[2] = char(0xFF);
        data[3] = char(0xE0);
        writeFile(folder + QStringLiteral("/IMG%1.jpg").arg(f, 4, 10, QLatin1Char('0')), data);
    }
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

void runTool(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() > 1) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
}

// Best time of `runs` runs, in seconds; `prepare` runs untimed before each one.
double best(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return fastest;
}

void report(const char* what, double ours, double theirs, qint64 ourSize, qint64 theirSize)
{
    std::printf("%-34s ours %7.3f s  info-zip %7.3f s  speed-up x%5.2f", what, ours, theirs, theirs / ours);
    if (ourSize > 0)
        std::printf("  size ours %6.2f MB  info-zip %6.2f MB  (ours/info-zip %.3f)", ourSize / 1e6, theirSize / 1e6,
                    double(ourSize) / double(theirSize));
    std::printf("\n");
}

void benchFolder(const char* label, const QString& base, const QString& name, int runs, bool alsoStoredZip)
{
    const QString folder = base + u'/' + name;
    const QString ours = base + QStringLiteral("/ours-") + name + QStringLiteral(".zip");
    const QString theirs = base + QStringLiteral("/infozip-") + name + QStringLiteral(".zip");
    const auto remove = [](const QString& path) { return [path] { QFile::remove(path); }; };

    const double buildOurs = best(runs, remove(ours), [&] {
        CGZipFiles zip;
        zip.setZipFileName(ours);
        zip.setRootDirectory(base);
        zip.AddFile(folder + QStringLiteral("/*.*"));
        if (zip.MakeZipFile() != 0) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(zip.GetLastMessage()));
            std::exit(1);
        }
    });
    const double buildTheirs = best(runs, remove(theirs), [&] {
        runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), theirs, name}, base);
    });
    std::printf("%s: %lld files, %.1f MB\n", label, static_cast<long long>(QDir(folder).entryList(QDir::Files).size()),
                folderBytes(folder) / 1e6);
    report("  build", buildOurs, buildTheirs, QFileInfo(ours).size(), QFileInfo(theirs).size());
    if (alsoStoredZip) {
        const QString stored = base + QStringLiteral("/infozip-n-") + name + QStringLiteral(".zip");
        const double buildStored = best(runs, remove(stored), [&] {
            runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-n"),
                                            QStringLiteral(".jpg"), stored, name},
                    base);
        });
        report("  build (zip told -n .jpg)", buildOurs, buildStored, QFileInfo(ours).size(), QFileInfo(stored).size());
    }

    const QString target = base + QStringLiteral("/extract-") + name;
    const auto clean = [target] {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
    };
    const double extractOurs = best(runs, clean, [&] {
        CGUnzipFiles unzip;
        unzip.setZipFileName(ours);
        unzip.setExtractDir(target + u'/');
        unzip.setHonorDirectories(false);
        if (unzip.Unzip() != 0) {
            std::fprintf(stderr, "extract failed: %s\n", qPrintable(unzip.GetLastMessage()));
            std::exit(1);
        }
    });
    const double extractTheirs = best(runs, clean, [&] {
        runTool(QStringLiteral("unzip"), {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("-j"), ours,
                                          QStringLiteral("-d"), target},
                base);
    });
    report("  extract (same archive)", extractOurs, extractTheirs, 0, 0);
    QDir(target).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = 3;
    QString keep;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--keep"))
            keep = arguments.at(i + 1);
    }
    QTemporaryDir temporary;
    const QString base = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(base);
    if (!QFileInfo::exists(base + QStringLiteral("/outbox")))
        makeOutbox(base + QStringLiteral("/outbox"));
    if (!QFileInfo::exists(base + QStringLiteral("/Images")))
        makeImages(base + QStringLiteral("/Images"));

    std::printf("best of %d runs each; Info-ZIP zip at its default level, like ours (6)\n", runs);
    benchFolder("outbox (text)", base, QStringLiteral("outbox"), runs, false);
    benchFolder("images (JPEG-like)", base, QStringLiteral("Images"), runs, true);
    return 0;
}

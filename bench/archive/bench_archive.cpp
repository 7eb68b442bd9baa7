// Times building and extracting packets with the archive classes against Info-ZIP's zip and unzip
// and 7-Zip's ZIP writer on the same data, in the same run, and prints the times, the sizes, the
// ratios and how long each packet takes to download over a 10 Mbit/s mobile link.
//
//   bench_archive [--runs N] [--keep FOLDER] [--levels 6,9,12]
//
// --levels adds, for the text set, builds at those deflate levels (libdeflate's scale, 1..12).
//
// Data: an outbox of 100 text files (about 50 MB, table-like lines of random words and numbers),
// 100 office tables (about 50 MB of customers, articles and orders whose codes and names recur)
// and an images folder of 300 JPEG-like files (about 300 MB of incompressible bytes behind a JPEG
// header).

#include "ArchiveBuilder.h"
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
#include <string>
#include <vector>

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
    static const char* const words[] = {"cliente", "articolo", "ordine",    "consegna", "Milano",
                                        "Roma",    "Torino",   "pagamento", "sconto",   "quantita",
                                        "listino", "agente",   "fattura",   "Via",      "Piazza",
                                        "Corso",   "SRL",      "SPA",       "bonifico", "contanti"};
    QRandomGenerator random(2026);
    for (int f = 0; f < 100; ++f) {
        QByteArray text;
        text.reserve(530000);
        for (int line = 0; text.size() < 500000; ++line) {
            text += QByteArray::number(f * 100000 + line) + ';';
            for (int w = 0; w < 6; ++w)
                text +=
                    QByteArray(words[random.bounded(20)]) + QByteArray::number(random.bounded(1000)) + ';';
            text += QByteArray::number(random.bounded(100000) / 100.0, 'f', 2) + "\r\n";
        }
        writeFile(folder + QStringLiteral("/tabella%1.txt").arg(f, 3, 10, QLatin1Char('0')), text);
    }
}

// Tables as an office exports them: customers, articles and order lines, whose codes, names and
// addresses recur from line to line and file to file.
void makeTables(const QString& folder)
{
    QDir().mkpath(folder);
    QRandomGenerator random(2027);
    const auto pick = [&random](const QList<QByteArray>& words) {
        return words.at(random.bounded(words.size()));
    };
    const QList<QByteArray> kinds = {"Bar",          "Tabacchi",   "Alimentari",
                                     "Supermercato", "Ristorante", "Farmacia"};
    const QList<QByteArray> signs = {"Sole",    "Luna",   "Stella", "Centrale",
                                     "Moderno", "Italia", "Verdi",  "Rossi"};
    const QList<QByteArray> forms = {"SRL", "SNC", "SAS", "di Bianchi", "di Neri"};
    const QList<QByteArray> cities = {"Milano",  "Roma", "Torino", "Napoli", "Bologna",
                                      "Firenze", "Bari", "Verona", "Padova", "Brescia"};
    const QList<QByteArray> streets = {"Via Roma",    "Corso Italia", "Piazza Garibaldi",
                                       "Via Mazzini", "Viale Europa", "Via Dante"};
    const QList<QByteArray> goods = {"Acqua", "Birra", "Caffe", "Pasta", "Olio", "Vino", "Biscotti", "Latte"};
    const QList<QByteArray> kindsOfGood = {"naturale", "frizzante", "classico", "bio", "extra"};
    const QList<QByteArray> packs = {"0,5L", "1L", "1,5L", "500g", "1kg", "6x33cl"};
    QList<QByteArray> customers;
    for (int i = 0; i < 400; ++i)
        customers.append(pick(kinds) + ' ' + pick(signs) + ' ' + pick(forms));
    QList<QByteArray> articles;
    for (int i = 0; i < 3000; ++i)
        articles.append(pick(goods) + ' ' + pick(kindsOfGood) + ' ' + pick(packs));
    const auto code = [](const char* prefix, int number, int width) {
        return QByteArray(prefix) + QByteArray::number(number).rightJustified(width, '0');
    };
    const auto price = [&random] { return QByteArray::number(random.bounded(1, 50000) / 100.0, 'f', 2); };
    for (int f = 0; f < 100; ++f) {
        QByteArray text;
        text.reserve(530000);
        while (text.size() < 500000) {
            const int c = random.bounded(400);
            const int a = random.bounded(3000);
            if (f % 3 == 0)
                text += code("CLI", c, 5) + ';' + customers.at(c) + ';' + pick(streets) + ' ' +
                        QByteArray::number(random.bounded(1, 200)) + ';' + pick(cities) + ';' +
                        QByteArray::number(random.bounded(10000, 99999)) + ";IT" +
                        QByteArray::number(random.bounded(Q_INT64_C(10000000000), Q_INT64_C(99999999999))) +
                        ';' + pick({"RB", "BB", "CONT"}) + ';' + QByteArray::number(random.bounded(31)) +
                        "\r\n";
            else if (f % 3 == 1)
                text += code("ART", a, 6) + ';' + articles.at(a) + ';' + pick({"PZ", "CT", "KG"}) + ';' +
                        price() + ';' + pick({"4", "10", "22"}) + ';' +
                        QByteArray::number(random.bounded(1000)) + "\r\n";
            else
                text += code("ORD", random.bounded(1, 99999), 6) + ";2027-01-" +
                        QByteArray::number(random.bounded(1, 29)).rightJustified(2, '0') + ';' +
                        code("CLI", c, 5) + ';' + code("ART", a, 6) + ';' +
                        QByteArray::number(random.bounded(1, 49)) + ';' + price() + ';' +
                        pick({"0", "5", "10"}) + "\r\n";
        }
        writeFile(folder + QStringLiteral("/tab%1.csv").arg(f, 3, 10, QLatin1Char('0')), text);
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

// Seconds a packet of `bytes` takes over a 10 Mbit/s mobile link.
double downloadSeconds(qint64 bytes)
{
    return static_cast<double>(bytes) * 8.0 / 10e6;
}

struct Built
{
    const char* who;
    double seconds;
    qint64 bytes;
};

void reportBuilds(const std::vector<Built>& builds, const Built& infoZip, const Built& sevenZip)
{
    std::printf("  %-28s %9s %10s %9s %9s %13s\n", "build", "time", "size", "/info-zip", "time/7-zip",
                "at 10 Mbit/s");
    for (const Built& built : builds)
        std::printf("  %-28s %7.3f s %7.2f MB %9.3f %9.2f %11.1f s\n", built.who, built.seconds,
                    built.bytes / 1e6, double(built.bytes) / double(infoZip.bytes),
                    built.seconds / sevenZip.seconds, downloadSeconds(built.bytes));
}

void reportExtract(double ours, double theirs)
{
    std::printf("  extract (same archive): ours %7.3f s  info-zip unzip %7.3f s  speed-up x%5.2f\n", ours,
                theirs, theirs / ours);
}

// Builds archive from folder with the builder itself at one deflate level (libdeflate's 1..12).
void buildAtLevel(const QString& archive, const QString& base, const QString& folder, int level)
{
    QByteArray printed;
    ZIPUSERFUNCTIONS functions;
    functions.print = [&printed](const char* text, unsigned long length) {
        printed.append(text, static_cast<qsizetype>(length));
        return static_cast<int>(length);
    };
    ZPOPT options;
    options.fQuiet = 1;
    options.fLevel = static_cast<std::int8_t>(level);
    options.szRootDir = base;
    ZipNameBlock block;
    block[0] = folder + QStringLiteral("/*.*");
    ZCL names;
    names.argc = 1;
    names.lpszZipFN = archive;
    names.FNV = &block;
    if (ArchiveBuilder(functions, options).Build(names) != 0) {
        std::fprintf(stderr, "build at level %d failed: %s\n", level, printed.constData());
        std::exit(1);
    }
}

void benchFolder(const char* label, const QString& base, const QString& name, int runs, bool alsoStoredZip,
                 const QList<int>& levels)
{
    const QString folder = base + u'/' + name;
    const QString ours = base + QStringLiteral("/ours-") + name + QStringLiteral(".zip");
    const QString theirs = base + QStringLiteral("/infozip-") + name + QStringLiteral(".zip");
    const QString seven = base + QStringLiteral("/7zip-") + name + QStringLiteral(".zip");
    const auto remove = [](const QString& path) { return [path] { QFile::remove(path); }; };

    std::printf("%s: %lld files, %.1f MB\n", label,
                static_cast<long long>(QDir(folder).entryList(QDir::Files).size()),
                folderBytes(folder) / 1e6);
    // The builders take turns, run after run, so a machine shared with other work weighs on all
    // of them alike.
    struct Contender
    {
        std::string who;
        QString archive;
        std::function<void()> build;
        double seconds = 1e30;
    };
    std::vector<Contender> contenders;
    contenders.push_back({"ours", ours, [&] {
                              CGZipFiles zip;
                              zip.setZipFileName(ours);
                              zip.setRootDirectory(base);
                              zip.AddFile(folder + QStringLiteral("/*.*"));
                              if (zip.MakeZipFile() != 0) {
                                  std::fprintf(stderr, "build failed: %s\n",
                                               qPrintable(zip.GetLastMessage()));
                                  std::exit(1);
                              }
                          }});
    contenders.push_back(
        {"info-zip zip (level 6)", theirs, [&] {
             runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), theirs, name}, base);
         }});
    contenders.push_back({"7-zip 7zz -tzip -mx=5 -mmt=on", seven, [&] {
                              runTool(QStringLiteral("7zz"),
                                      {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-bso0"),
                                       QStringLiteral("-tzip"), QStringLiteral("-mx=5"),
                                       QStringLiteral("-mmt=on"), seven, name},
                                      base);
                          }});
    for (const int level : levels) {
        const QString archive = base + QStringLiteral("/level%1-").arg(level) + name + QStringLiteral(".zip");
        contenders.push_back({"ours at level " + std::to_string(level), archive,
                              [=] { buildAtLevel(archive, base, folder, level); }});
    }
    if (alsoStoredZip) {
        const QString stored = base + QStringLiteral("/infozip-n-") + name + QStringLiteral(".zip");
        contenders.push_back({"info-zip zip -n .jpg", stored, [=] {
                                  runTool(QStringLiteral("zip"),
                                          {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-n"),
                                           QStringLiteral(".jpg"), stored, name},
                                          base);
                              }});
    }
    for (int run = 0; run < runs; ++run) {
        for (Contender& contender : contenders)
            contender.seconds =
                std::min(contender.seconds, best(1, remove(contender.archive), contender.build));
    }
    std::vector<Built> builds;
    for (const Contender& contender : contenders)
        builds.push_back({contender.who.c_str(), contender.seconds, QFileInfo(contender.archive).size()});
    const Built infoZip = builds[1];
    const Built sevenZip = builds[2];
    reportBuilds(builds, infoZip, sevenZip);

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
        runTool(QStringLiteral("unzip"),
                {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("-j"), ours,
                 QStringLiteral("-d"), target},
                base);
    });
    reportExtract(extractOurs, extractTheirs);
    QDir(target).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = 3;
    QString keep;
    QList<int> levels;
    const QStringList arguments = application.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--keep"))
            keep = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--levels"))
            for (const QString& level : arguments.at(i + 1).split(u','))
                levels.append(std::clamp(level.toInt(), 1, 12));
    }
    QTemporaryDir temporary;
    const QString base = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(base);
    if (!QFileInfo::exists(base + QStringLiteral("/outbox")))
        makeOutbox(base + QStringLiteral("/outbox"));
    if (!QFileInfo::exists(base + QStringLiteral("/tables")))
        makeTables(base + QStringLiteral("/tables"));
    if (!QFileInfo::exists(base + QStringLiteral("/Images")))
        makeImages(base + QStringLiteral("/Images"));

    std::printf("best of %d runs each; ours at its default level, Info-ZIP zip at its default (6)\n", runs);
    benchFolder("outbox (text)", base, QStringLiteral("outbox"), runs, false, levels);
    benchFolder("tables (office export)", base, QStringLiteral("tables"), runs, false, levels);
    benchFolder("images (JPEG-like)", base, QStringLiteral("Images"), runs, true, {});
    return 0;
}

#include "ArchiveTestSupport.h"
#include "CGUnzipFiles.h"
#include "LibzipLibrary.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveTestSupport;

// Extraction of real archives with the libzip implementation: what devices send, and hostile
// packets made by hand, into real folders.
class tst_ArchiveExtract : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hostRecordFlattensAndOverwrites();
    void honoredFolders();
    void archiveFromInfoZip();
    void madeByOtherTools_data();
    void madeByOtherTools();
    void hostilePacket_data();
    void hostilePacket();
    void folderPartsDropped_data();
    void folderPartsDropped();
    void totalSizeLimit();
    void deflateAtItsCeiling_data();
    void deflateAtItsCeiling();
    void freeSpaceIsKept();
    void sparseDatabasePasses();
    void encryptedEntries_data();
    void encryptedEntries();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void listAndTestModes();
    void newerAndFreshen_data();
    void newerAndFreshen();
    void spacesAndStdOut();
    void linksInTheTargetAreNotFollowed();
    void textLineEnds();
    void emptyArchiveWarns();
    void commentOnlyIsShown();
    void folderNamesIgnoreCase();

private:
    QString fixture(const QString& name, const QStringList& arguments = {});
    int unzipHost(const QString& zip, const QString& folder, QString* message = nullptr,
                  std::shared_ptr<ZipLibrary> library = nullptr, bool honorDirectories = false);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ArchiveExtract::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString tst_ArchiveExtract::fixture(const QString& name, const QStringList& arguments)
{
    const QString path = m_dir->filePath(name + QStringLiteral(".zip"));
    if (run(QStringLiteral("python3"),
            QStringList{QStringLiteral(ZIP_FIXTURE_SCRIPT), name, path} + arguments) != 0)
        return QString();
    return path;
}

int tst_ArchiveExtract::unzipHost(const QString& zip, const QString& folder, QString* message,
                                  std::shared_ptr<ZipLibrary> library, bool honorDirectories)
{
    // The record the FTP service passes for an upload (unless folders are honoured).
    CGUnzipFiles unzip = library ? CGUnzipFiles(std::move(library)) : CGUnzipFiles();
    unzip.setZipFileName(zip);
    unzip.setExtractDir(folder + u'/');
    unzip.setHonorDirectories(honorDirectories);
    const int result = unzip.Unzip();
    if (message)
        *message = unzip.GetLastMessage();
    return result;
}

void tst_ArchiveExtract::hostRecordFlattensAndOverwrites()
{
    const QString zip = fixture(QStringLiteral("mixed-separators"));
    QVERIFY(!zip.isEmpty());
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QVERIFY(writeFile(inbox + QStringLiteral("/top.txt"), "old content that is longer\n"));
    QString message;
    QCOMPARE(unzipHost(zip, inbox, &message), 0);
    QCOMPARE(tree(inbox),
             (QStringList{QStringLiteral("back.txt"), QStringLiteral("fwd.txt"), QStringLiteral("top.txt")}));
    QCOMPARE(readFile(inbox + QStringLiteral("/top.txt")), QByteArray("top\n"));
    QCOMPARE(readFile(inbox + QStringLiteral("/back.txt")), QByteArray("back\n"));
    QCOMPARE(QFileInfo(inbox + QStringLiteral("/fwd.txt")).lastModified(),
             QDateTime(QDate(2020, 5, 17), QTime(10, 30)));
}

void tst_ArchiveExtract::honoredFolders()
{
    const QString zip = fixture(QStringLiteral("mixed-separators"));
    const QString out = m_dir->filePath(QStringLiteral("out"));
    CGUnzipFiles unzip;
    QCOMPARE(unzip.Unzip(zip, out), 0);
    QCOMPARE(tree(out),
             (QStringList{QStringLiteral("c"), QStringLiteral("c/d"), QStringLiteral("c/d/fwd.txt"),
                          QStringLiteral("sub"), QStringLiteral("sub/inner"),
                          QStringLiteral("sub/inner/back.txt"), QStringLiteral("top.txt")}));
}

void tst_ArchiveExtract::archiveFromInfoZip()
{
    const QString source = m_dir->filePath(QStringLiteral("device"));
    QByteArray table;
    for (int i = 0; i < 2000; ++i)
        table += "customer;" + QByteArray::number(i) + ";Via Roma " + QByteArray::number(i % 97) + "\r\n";
    QVERIFY(writeFile(source + QStringLiteral("/OutBox/clienti.txt"), table));
    QVERIFY(writeFile(source + QStringLiteral("/OutBox/ordini.txt"), table.repeated(3)));
    const QString zip = m_dir->filePath(QStringLiteral("upload.zip"));
    QCOMPARE(
        run(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, QStringLiteral("OutBox")}, nullptr, source),
        0);

    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QCOMPARE(unzipHost(zip, inbox), 0);
    QCOMPARE(tree(inbox), (QStringList{QStringLiteral("clienti.txt"), QStringLiteral("ordini.txt")}));
    QCOMPARE(readFile(inbox + QStringLiteral("/ordini.txt")), table.repeated(3));
}

void tst_ArchiveExtract::madeByOtherTools_data()
{
    // Shell commands run in a folder holding data/a.txt and data/b.txt; each writes up.zip.
    QTest::addColumn<QString>("command");
    QTest::newRow("zip streamed to a pipe") << QStringLiteral("zip -q -r - data > up.zip");
    QTest::newRow("bsdtar") << QStringLiteral("bsdtar -a -cf up.zip data");
    QTest::newRow("python zipfile on an unseekable stream")
        << QStringLiteral("python3 -c \"import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    z.write('data/a.txt'); z.write('data/b.txt')\" | cat > up.zip");
}

void tst_ArchiveExtract::madeByOtherTools()
{
    QFETCH(QString, command);
    const QString source = m_dir->filePath(QStringLiteral("device"));
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text += "riga " + QByteArray::number(i) + "\r\n";
    QVERIFY(writeFile(source + QStringLiteral("/data/a.txt"), text));
    QVERIFY(writeFile(source + QStringLiteral("/data/b.txt"), "b\n"));
    QByteArray output;
    QVERIFY2(run(QStringLiteral("bash"), {QStringLiteral("-c"), command}, &output, source) == 0,
             output.constData());
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QString message;
    QCOMPARE(unzipHost(source + QStringLiteral("/up.zip"), inbox, &message), 0);
    QCOMPARE(tree(inbox), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(readFile(inbox + QStringLiteral("/a.txt")), text);
}

void tst_ArchiveExtract::hostilePacket_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QStringList>("left"); // what the inbox may hold afterwards
    QTest::addColumn<bool>("honor");       // folders kept, or dropped as the host asks

    const QStringList nothing;
    // Names that only climb out or start from a root when their folders are kept.
    QTest::newRow("parent folder, folders kept")
        << QStringLiteral("dotdot") << QStringLiteral("parent folder") << nothing << true;
    QTest::newRow("parent folder with backslashes, folders kept")
        << QStringLiteral("backslash-dotdot") << QStringLiteral("parent folder") << nothing << true;
    QTest::newRow("folder climbing out, folders kept")
        << QStringLiteral("dotdot-folder") << QStringLiteral("parent folder") << nothing << true;
    QTest::newRow("absolute, folders kept")
        << QStringLiteral("absolute") << QStringLiteral("absolute path") << nothing << true;
    QTest::newRow("drive letter, folders kept")
        << QStringLiteral("drive") << QStringLiteral("absolute path") << nothing << true;
    QTest::newRow("dot") << QStringLiteral("dot") << QStringLiteral("names no file") << nothing << false;
    QTest::newRow("empty name") << QStringLiteral("empty") << QStringLiteral("empty name") << nothing
                                << false;
    QTest::newRow("control character")
        << QStringLiteral("control") << QStringLiteral("control character") << nothing << false;
    QTest::newRow("NUL in name") << QStringLiteral("nul") << QStringLiteral("NUL character") << nothing
                                 << false;
    QTest::newRow("symbolic link") << QStringLiteral("symlink") << QStringLiteral("symbolic link") << nothing
                                   << false;
    QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("not a readable zip")
                               << nothing << false;
    QTest::newRow("not a zip") << QStringLiteral("not-a-zip") << QStringLiteral("not a readable zip")
                               << nothing << false;
    QTest::newRow("wrong CRC") << QStringLiteral("wrong-crc") << QStringLiteral("CRC") << nothing << false;
    QTest::newRow("corrupt data") << QStringLiteral("corrupt-data") << QStringLiteral("table.txt") << nothing
                                  << false;
    QTest::newRow("size smaller than data")
        << QStringLiteral("size-too-small") << QStringLiteral("table.txt") << nothing << false;
    QTest::newRow("size larger than data")
        << QStringLiteral("size-too-large") << QStringLiteral("table.txt") << nothing << false;
}

void tst_ArchiveExtract::hostilePacket()
{
    QFETCH(QString, name);
    QFETCH(QString, explanation);
    QFETCH(bool, honor);
    const QString zip = fixture(name);
    QVERIFY(!zip.isEmpty());
    // The inbox sits two levels down so that a climb of one or two folders stays inside the test's dir.
    const QString inbox = m_dir->filePath(QStringLiteral("users/A1/inbox"));
    QVERIFY(QDir().mkpath(inbox));
    const QStringList before = tree(m_dir->path());
    QString message;
    const int result = unzipHost(zip, inbox, &message, nullptr, honor);
    QVERIFY2(result != 0, qPrintable(message));
    QVERIFY2(message.contains(explanation), qPrintable(message));
    QTEST(tree(inbox), "left");
    QCOMPARE(tree(m_dir->path()), before);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.txt")) ||
            QFileInfo(QStringLiteral("/tmp/evil.txt")).lastModified() <
                QDateTime::currentDateTime().addSecs(-60));
}

void tst_ArchiveExtract::folderPartsDropped_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("written"); // file=the entry it came from
    const QString ordini = QStringLiteral("ORDINI.DBF=");
    const auto row = [&](const char* title, const QString& entry) {
        QTest::newRow(title) << QStringList{entry} << 0 << QStringList{ordini + entry};
    };
    row("absolute", QStringLiteral("/sdcard/OutBox/ORDINI.DBF"));
    row("Windows CE", QStringLiteral("\\My Documents\\ORDINI.DBF"));
    row("drive letter", QStringLiteral("C:\\Dati\\ORDINI.DBF"));
    row("drive letter alone", QStringLiteral("C:ORDINI.DBF"));
    row("parent folder", QStringLiteral("../ORDINI.DBF"));
    row("parent folders with backslashes", QStringLiteral("..\\..\\ORDINI.DBF"));
    QTest::newRow("folder entries write nothing")
        << QStringList{QStringLiteral("OutBox/"), QStringLiteral("OutBox/ORDINI.DBF"), QStringLiteral("../"),
                       QStringLiteral("/")}
        << 0 << QStringList{ordini + QStringLiteral("OutBox/ORDINI.DBF")};
    QTest::newRow("the later of two for one name wins")
        << QStringList{QStringLiteral("a/x.txt"), QStringLiteral("b\\X.TXT"), QStringLiteral("y.txt")} << 0
        << QStringList{QStringLiteral("X.TXT=b\\X.TXT"), QStringLiteral("y.txt=y.txt")};
    // Refused whole: what is left once the folders go names no file.
    for (const char* name : {"dati/..", "dati\\.", "C:", "dati/ev\x01il.txt"})
        QTest::newRow(name) << QStringList{QStringLiteral("good.txt"), QString::fromLatin1(name)} << 2
                            << QStringList();
}

void tst_ArchiveExtract::folderPartsDropped()
{
    QFETCH(QStringList, entries);
    const QString zip = fixture(QStringLiteral("names"), entries);
    QVERIFY(!zip.isEmpty());
    const QString inbox = m_dir->filePath(QStringLiteral("users/A1/inbox"));
    QVERIFY(QDir().mkpath(inbox));
    QString message;
    QTEST(unzipHost(zip, inbox, &message), "result");
    QStringList written;
    for (const QString& file : tree(inbox))
        written.append(file + u'=' + QString::fromUtf8(readFile(inbox + u'/' + file)));
    QTEST(written, "written");
    // Nothing anywhere else.
    QStringList everywhere{QStringLiteral("A1"), QStringLiteral("A1/inbox")};
    for (const QString& file : tree(inbox))
        everywhere.append(QStringLiteral("A1/inbox/") + file);
    QCOMPARE(tree(m_dir->filePath(QStringLiteral("users"))), everywhere);
}

void tst_ArchiveExtract::sparseDatabasePasses()
{
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QString message;
    QCOMPARE(unzipHost(fixture(QStringLiteral("sparse-database")), inbox, &message), 0);
    QCOMPARE(QFileInfo(inbox + QStringLiteral("/tarno.db")).size(), qint64(20) << 20);
}

void tst_ArchiveExtract::totalSizeLimit()
{
    const QString zip = fixture(QStringLiteral("two-tables"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    ExtractionLimits limits;
    limits.maxTotalSize = 150000; // each table is about 120 kB
    QString message;
    QVERIFY(unzipHost(zip, inbox, &message, std::make_shared<LibzipLibrary>(limits)) != 0);
    QVERIFY2(message.contains(QStringLiteral("beyond the limit")), qPrintable(message));
    QCOMPARE(tree(inbox), QStringList());
    limits.maxTotalSize = 300000;
    QCOMPARE(unzipHost(zip, inbox, &message, std::make_shared<LibzipLibrary>(limits)), 0);
    QCOMPARE(tree(inbox).size(), 2);
}

void tst_ArchiveExtract::deflateAtItsCeiling_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<qint64>("size");
    // Runs of zeros are what deflate shrinks most, about 1030:1: valid packets, never bombs.
    QTest::newRow("Info-ZIP zip, 17 MiB of zeros") << "zip" << (qint64(17) << 20);
    QTest::newRow("zlib, 30 MiB of zeros") << "python" << (qint64(30) << 20);
}

void tst_ArchiveExtract::deflateAtItsCeiling()
{
    QFETCH(QString, maker);
    QFETCH(qint64, size);
    const QString zip = m_dir->filePath(QStringLiteral("zeros.zip"));
    if (maker == u"zip") {
        const QString source = m_dir->filePath(QStringLiteral("src"));
        QVERIFY(writeFile(source + QStringLiteral("/zeros.bin"), QByteArray(size, '\0')));
        QCOMPARE(run(QStringLiteral("zip"), {QStringLiteral("-q"), zip, QStringLiteral("zeros.bin")}, nullptr,
                     source),
                 0);
    } else {
        QCOMPARE(run(QStringLiteral("python3"),
                     {QStringLiteral(ZIP_FIXTURE_SCRIPT), QStringLiteral("zeros"), zip}),
                 0);
    }
    QVERIFY2(size / QFileInfo(zip).size() > 1000, "the case is one of more than 1000:1");
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QString message;
    QCOMPARE(unzipHost(zip, inbox, &message), 0);
    QCOMPARE(QFileInfo(inbox + QStringLiteral("/zeros.bin")).size(), size);

    // The total still stops the same packet when it is beyond what may be written.
    QDir(inbox).removeRecursively();
    ExtractionLimits limits;
    limits.maxTotalSize = size - 1;
    QVERIFY(unzipHost(zip, inbox, &message, std::make_shared<LibzipLibrary>(limits)) != 0);
    QVERIFY2(message.contains(QStringLiteral("beyond the limit")), qPrintable(message));
    QCOMPARE(tree(inbox), QStringList());
}

void tst_ArchiveExtract::freeSpaceIsKept()
{
    const QString zip = fixture(QStringLiteral("two-tables"));
    const QString inbox = m_dir->filePath(QStringLiteral("users/A1/inbox"));
    ExtractionLimits limits;
    limits.keepFree = qint64(1) << 60; // more than any disk here holds
    QString message;
    QCOMPARE(unzipHost(zip, inbox, &message, std::make_shared<LibzipLibrary>(limits)), 50);
    QVERIFY2(message.contains(QStringLiteral("must stay free")), qPrintable(message));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("users"))));
    // Testing the archive writes nothing, so it needs no room.
    CGUnzipFiles test(std::make_shared<LibzipLibrary>(limits));
    test.setTestZip(true);
    QCOMPARE(test.Unzip(zip, inbox), 0);
}

void tst_ArchiveExtract::encryptedEntries_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("right password") << QStringList{QStringLiteral("secret")} << 0
                                    << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    QTest::newRow("wrong then right") << QStringList{QStringLiteral("nope"), QStringLiteral("secret")} << 0
                                      << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    QTest::newRow("no password given") << QStringList{QString()} << 82 << QStringList();
}

void tst_ArchiveExtract::encryptedEntries()
{
    QFETCH(QStringList, answers);
    const QString source = m_dir->filePath(QStringLiteral("src"));
    QVERIFY(writeFile(source + QStringLiteral("/a.txt"), "alpha alpha alpha\n"));
    QVERIFY(writeFile(source + QStringLiteral("/b.txt"), "beta beta beta\n"));
    const QString zip = m_dir->filePath(QStringLiteral("locked.zip"));
    // The traditional encryption checks a password against one byte of a random header: a wrong
    // one gets past it now and then, and the entry then fails to inflate. Build until "nope" is
    // refused outright for the first entry, so the case is the one it is meant to be.
    const QString probe = m_dir->filePath(QStringLiteral("probe"));
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(zip);
        QCOMPARE(run(QStringLiteral("zip"),
                     {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("secret"), zip,
                      QStringLiteral("a.txt"), QStringLiteral("b.txt")},
                     nullptr, source),
                 0);
        CGUnzipFiles wrongOnly;
        int tried = 0;
        wrongOnly.state().questions.password = [&](const QString&) {
            return tried++ == 0 ? QStringLiteral("nope") : QString();
        };
        wrongOnly.Unzip(zip, probe);
        QDir(probe).removeRecursively();
        if (wrongOnly.GetLastMessage().contains(QStringLiteral("skipping: a.txt  incorrect password")))
            break;
    }
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    CGUnzipFiles unzip;
    int asked = 0;
    unzip.state().questions.password = [&](const QString&) {
        return asked < answers.size() ? answers.at(asked++) : QString();
    };
    QTEST(unzip.Unzip(zip, inbox), "result");
    QTEST(tree(inbox).filter(QStringLiteral(".txt")), "left");
    QVERIFY(asked <= answers.size() + 1);
    QCOMPARE(tree(inbox).filter(QStringLiteral(".unzip")), QStringList());
}

void tst_ArchiveExtract::overwriteQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("yes") << int(UnzipQuestions::Answer::Yes) << QByteArray("top\n");
    QTest::newRow("no") << int(UnzipQuestions::Answer::No) << QByteArray("kept\n");
    QTest::newRow("cancel") << int(UnzipQuestions::Answer::Cancel) << QByteArray("kept\n");
}

void tst_ArchiveExtract::overwriteQuestion()
{
    QFETCH(int, answer);
    const QString zip = fixture(QStringLiteral("mixed-separators"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QVERIFY(writeFile(inbox + QStringLiteral("/top.txt"), "kept\n"));
    CGUnzipFiles unzip;
    unzip.setHonorDirectories(false);
    unzip.setOverWriteFiles(false);
    unzip.setPromptOverwrite(true);
    QString asked;
    unzip.state().questions.replace = [&](const QString& text, const QString&) {
        asked = text;
        return static_cast<UnzipQuestions::Answer>(answer);
    };
    QCOMPARE(unzip.Unzip(zip, inbox), 0);
    QCOMPARE(asked, QStringLiteral("Overwrite ") + inbox + QStringLiteral("/top.txt?"));
    QTEST(readFile(inbox + QStringLiteral("/top.txt")), "content");
    QCOMPARE(readFile(inbox + QStringLiteral("/fwd.txt")), QByteArray("fwd\n"));

    // Without the prompt, an existing file is left alone.
    QVERIFY(writeFile(inbox + QStringLiteral("/top.txt"), "kept\n"));
    unzip.setPromptOverwrite(false);
    QCOMPARE(unzip.Unzip(), 0);
    QCOMPARE(readFile(inbox + QStringLiteral("/top.txt")), QByteArray("kept\n"));
}

void tst_ArchiveExtract::listAndTestModes()
{
    const QString good = fixture(QStringLiteral("two-tables"));
    const QString bad = fixture(QStringLiteral("wrong-crc"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));

    CGUnzipFiles list;
    list.setExtractList(1);
    QCOMPARE(list.Unzip(good, inbox), 0);
    const QStringList lines = list.state().ListingText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("one.txt ")));
    QCOMPARE(lines.at(1).mid(59, 8), QStringLiteral("05/17/20"));
    QCOMPARE(lines.at(1).mid(69, 5), QStringLiteral("10:30"));

    CGUnzipFiles test;
    test.setTestZip(true);
    test.setMessageLevel(0);
    QCOMPARE(test.Unzip(good, inbox), 0);
    QVERIFY(test.GetLastMessage().contains(QStringLiteral("No errors detected")));
    QVERIFY(test.Unzip(bad, inbox) != 0);
    QVERIFY(test.GetLastMessage().contains(QStringLiteral("bad CRC")));
    QCOMPARE(tree(inbox), QStringList());
}

void tst_ArchiveExtract::newerAndFreshen_data()
{
    QTest::addColumn<bool>("freshen");     // ExtractNewer; otherwise ExtractOnlyNewer
    QTest::addColumn<QByteArray>("top");   // existing, older than its entry
    QTest::addColumn<QByteArray>("fwd");   // existing, newer than its entry
    QTest::addColumn<bool>("backWritten"); // not there before
    QTest::newRow("only newer") << false << QByteArray("top\n") << QByteArray("mine\n") << true;
    QTest::newRow("freshen") << true << QByteArray("top\n") << QByteArray("mine\n") << false;
}

void tst_ArchiveExtract::newerAndFreshen()
{
    QFETCH(bool, freshen);
    const QString zip = fixture(QStringLiteral("mixed-separators"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QVERIFY(writeFile(inbox + QStringLiteral("/top.txt"), "mine\n"));
    QVERIFY(writeFile(inbox + QStringLiteral("/fwd.txt"), "mine\n"));
    QFile old(inbox + QStringLiteral("/top.txt"));
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime(QDate(2019, 1, 1), QTime(8, 0)), QFileDevice::FileModificationTime));
    old.close();
    CGUnzipFiles unzip;
    unzip.setHonorDirectories(false);
    freshen ? unzip.setExtractNewer(true) : unzip.setExtractOnlyNewer(true);
    QCOMPARE(unzip.Unzip(zip, inbox), 0);
    QTEST(readFile(inbox + QStringLiteral("/top.txt")), "top");
    QTEST(readFile(inbox + QStringLiteral("/fwd.txt")), "fwd");
    QTEST(QFile::exists(inbox + QStringLiteral("/back.txt")), "backWritten");
}

void tst_ArchiveExtract::spacesAndStdOut()
{
    const QString zip = fixture(QStringLiteral("spaces"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    CGUnzipFiles unzip;
    unzip.setSpaceToUnderScore(true);
    QCOMPARE(unzip.Unzip(zip, inbox), 0);
    QCOMPARE(tree(inbox), (QStringList{QStringLiteral("my_data"), QStringLiteral("my_data/my_file.txt")}));

    CGUnzipFiles toStdOut;
    toStdOut.setWriteToStdOut(true);
    QCOMPARE(toStdOut.Unzip(zip, m_dir->filePath(QStringLiteral("none"))), 0);
    QVERIFY(toStdOut.GetLastMessage().contains(QStringLiteral("spaced")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("none/my data"))));

    // Entries far longer than one print piece reach the text whole.
    QByteArray table;
    for (int i = 0; i < 3000; ++i)
        table += QByteArray("line ") + QByteArray::number(i).rightJustified(6, '0') +
                 " of the agent's data table\r\n";
    CGUnzipFiles tables;
    tables.setWriteToStdOut(true);
    QCOMPARE(tables.Unzip(fixture(QStringLiteral("two-tables")), m_dir->filePath(QStringLiteral("none"))), 0);
    QCOMPARE(tables.GetLastMessage(), QString::fromUtf8(table + table));
}

void tst_ArchiveExtract::linksInTheTargetAreNotFollowed()
{
    // Links already in the extraction folder: a file link is replaced, not written through; a
    // folder link is not entered.
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/top.txt"), "precious\n"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QVERIFY(QDir().mkpath(inbox));
    QVERIFY(QFile::link(outside + QStringLiteral("/top.txt"), inbox + QStringLiteral("/top.txt")));
    QVERIFY(QFile::link(outside, inbox + QStringLiteral("/c")));

    CGUnzipFiles unzip;
    QVERIFY(unzip.Unzip(fixture(QStringLiteral("mixed-separators")), inbox) != 0);
    QVERIFY2(unzip.GetLastMessage().contains(QStringLiteral("symbolic link")),
             qPrintable(unzip.GetLastMessage()));
    QCOMPARE(readFile(outside + QStringLiteral("/top.txt")), QByteArray("precious\n"));
    QCOMPARE(tree(outside), QStringList{QStringLiteral("top.txt")});
    QVERIFY(!QFileInfo(inbox + QStringLiteral("/top.txt")).isSymLink());
    QCOMPARE(readFile(inbox + QStringLiteral("/top.txt")), QByteArray("top\n"));
}

void tst_ArchiveExtract::textLineEnds()
{
    const QString zip = fixture(QStringLiteral("text-and-binary"));
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    CGUnzipFiles unzip;
    unzip.setConvertCRtoCRLF(true);
    QCOMPARE(unzip.Unzip(zip, inbox), 0);
    QCOMPARE(readFile(inbox + QStringLiteral("/notes.txt")), QByteArray("one\r\ntwo\r\nthree\r\n"));
    QCOMPARE(readFile(inbox + QStringLiteral("/raw.bin")), QByteArray("one\ntwo\n"));
}

void tst_ArchiveExtract::emptyArchiveWarns()
{
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    QString message;
    QCOMPARE(unzipHost(fixture(QStringLiteral("no-entries")), inbox, &message), 1);
    QVERIFY(message.contains(QStringLiteral("is empty")));
}

void tst_ArchiveExtract::commentOnlyIsShown()
{
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    CGUnzipFiles unzip;
    unzip.setDisplayComment(true);
    QCOMPARE(unzip.Unzip(fixture(QStringLiteral("commented")), inbox), 0);
    QVERIFY2(unzip.GetLastMessage().contains(QStringLiteral("Pacchetto del giorno")),
             qPrintable(unzip.GetLastMessage()));
    QCOMPARE(tree(inbox), QStringList());
}

void tst_ArchiveExtract::folderNamesIgnoreCase()
{
    const QString zip = fixture(QStringLiteral("spaces"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Users/A1/InBox"))));
    QVERIFY(QFile::rename(zip, m_dir->filePath(QStringLiteral("Users/A1/Up.zip"))));
    QCOMPARE(unzipHost(m_dir->filePath(QStringLiteral("users/a1/UP.ZIP")),
                       m_dir->filePath(QStringLiteral("users/a1/inbox"))),
             0);
    QCOMPARE(tree(m_dir->filePath(QStringLiteral("Users"))),
             (QStringList{QStringLiteral("A1"), QStringLiteral("A1/InBox"),
                          QStringLiteral("A1/InBox/my file.txt"), QStringLiteral("A1/Up.zip")}));
}

QTEST_GUILESS_MAIN(tst_ArchiveExtract)
#include "tst_ArchiveExtract.moc"

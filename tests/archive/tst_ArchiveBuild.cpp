#include "ArchiveTestSupport.h"
#include "CGUnzipFiles.h"
#include "CGZipFiles.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace ArchiveTestSupport;

// Packets built with the libzip implementation, read back by other ZIP readers.
class tst_ArchiveBuild : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void outboxPacketReadByOtherTools();
    void entryNamesFollowTheRoot_data();
    void entryNamesFollowTheRoot();
    void patternsAndRecursion_data();
    void patternsAndRecursion();
    void nothingMatched();
    void failedBuildLeavesNoFile_data();
    void failedBuildLeavesNoFile();
    void existingArchiveIsAddedTo();
    void twoPacketsOnTwoThreads();
    void bigFilesReadBackWhole_data();
    void bigFilesReadBackWhole();
    void largeFileIsStreamed();
    void archiveFolderIgnoresCase();

private:
    QString makeOutbox();
    QStringList pythonNames(const QString& zip, QByteArray* methods = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ArchiveBuild::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString tst_ArchiveBuild::makeOutbox()
{
    const QString outbox = m_dir->filePath(QStringLiteral("users/A1/outbox"));
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "ART" + QByteArray::number(i) + ";Articolo numero " + QByteArray::number(i) + ";12,50\r\n";
    QByteArray picture(200000, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    writeFile(outbox + QStringLiteral("/articoli.txt"), text);
    writeFile(outbox + QStringLiteral("/FLAGS.TXT"), "0101\r\n");
    writeFile(outbox + QStringLiteral("/foto.JPG"), picture);
    writeFile(outbox + QStringLiteral("/empty.dat"), QByteArray());
    writeFile(outbox + QStringLiteral("/sub/nested.txt"), "nested\n");
    return outbox;
}

// Names and compression methods (one letter each: S stored, D deflated) as Python's reader sees them.
QStringList tst_ArchiveBuild::pythonNames(const QString& zip, QByteArray* methods)
{
    QByteArray output;
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "bad = z.testzip()\n"
                                          "assert bad is None, bad\n"
                                          "for i in z.infolist():\n"
                                          "    print(('S' if i.compress_type == 0 else 'D') + i.filename)\n");
    if (run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip}, &output) != 0)
        return {QStringLiteral("python failed: ") + QString::fromUtf8(output)};
    QStringList names;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        if (methods)
            methods->append(line.at(0));
        names.append(QString::fromUtf8(line.mid(1)));
    }
    return names;
}

void tst_ArchiveBuild::outboxPacketReadByOtherTools()
{
    const QString outbox = makeOutbox();
    const QString packet = m_dir->filePath(QStringLiteral("users/A1/temp/pktPC.zip"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("users/A1/temp")));
    CGZipFiles zip;
    zip.setZipFileName(packet);
    zip.setRootDirectory(m_dir->path());
    zip.AddFile(outbox + QStringLiteral("/*.*"));
    QCOMPARE(zip.MakeZipFile(), 0);
    QVERIFY2(zip.GetLastMessage().contains(QStringLiteral("name not matched: querty")),
             qPrintable(zip.GetLastMessage()));
    QVERIFY(zip.GetLastMessage().contains(QStringLiteral("adding: users/A1/outbox/foto.JPG (stored 0%)")));
    QVERIFY(zip.GetLastMessage().contains(QStringLiteral("adding: users/A1/outbox/articoli.txt (deflated ")));

    QByteArray output;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-t"), packet}, &output), 0);
    QVERIFY(output.contains("No errors detected"));
    QCOMPARE(run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), packet}, &output), 0);
    QByteArray methods;
    const QStringList names = pythonNames(packet, &methods);
    QCOMPARE(names, (QStringList{QStringLiteral("users/A1/outbox/articoli.txt"),
                                 QStringLiteral("users/A1/outbox/empty.dat"),
                                 QStringLiteral("users/A1/outbox/FLAGS.TXT"),
                                 QStringLiteral("users/A1/outbox/foto.JPG")}));
    // The picture is stored, text is deflated.
    QCOMPARE(methods, QByteArray("DDDS"));
    QVERIFY(QFileInfo(packet).size() <
            QFileInfo(outbox + QStringLiteral("/articoli.txt")).size() / 3 + 210000);

    // Round trip through our own extractor, as the device's upload would come back.
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    CGUnzipFiles unzip;
    unzip.setHonorDirectories(false);
    QCOMPARE(unzip.Unzip(packet, inbox), 0);
    QCOMPARE(readFile(inbox + QStringLiteral("/foto.JPG")), readFile(outbox + QStringLiteral("/foto.JPG")));
    QCOMPARE(readFile(inbox + QStringLiteral("/articoli.txt")),
             readFile(outbox + QStringLiteral("/articoli.txt")));
    QCOMPARE(tree(m_dir->filePath(QStringLiteral("users/A1/temp"))),
             QStringList{QStringLiteral("pktPC.zip")});
}

void tst_ArchiveBuild::entryNamesFollowTheRoot_data()
{
    QTest::addColumn<QString>("root"); // relative to the test folder; "\\" is the file-system root
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("entry");

    QTest::newRow("root given in other case")
        << QStringLiteral("USERS/a1") << QStringLiteral("outbox/FLAGS.TXT")
        << QStringLiteral("outbox/FLAGS.TXT");
    QTest::newRow("relative name under the root")
        << QStringLiteral("users") << QStringLiteral("@A1\\outbox\\FLAGS.TXT")
        << QStringLiteral("A1/outbox/FLAGS.TXT");
    QTest::newRow("default root keeps the whole path")
        << QStringLiteral("\\") << QStringLiteral("outbox/FLAGS.TXT") << QString();
}

void tst_ArchiveBuild::entryNamesFollowTheRoot()
{
    QFETCH(QString, root);
    QFETCH(QString, added);
    QFETCH(QString, entry);
    const QString outbox = makeOutbox();
    const QString mailbox = outbox.section(u'/', 0, -2);
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    if (root != QLatin1String("\\"))
        zip.setRootDirectory(m_dir->filePath(root));
    // "@" marks a name given relative to the root; others are given as full paths.
    zip.AddFile(added.startsWith(u'@') ? added.mid(1) : mailbox + u'/' + added);
    QCOMPARE(zip.MakeZipFile(), 0);
    if (entry.isEmpty())
        entry = QString(mailbox + QStringLiteral("/outbox/FLAGS.TXT")).mid(1);
    QCOMPARE(pythonNames(zip.ZipFileName()), QStringList{entry});
}

void tst_ArchiveBuild::patternsAndRecursion_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<QStringList>("entries");

    const QStringList topFiles{QStringLiteral("articoli.txt"), QStringLiteral("empty.dat"),
                               QStringLiteral("FLAGS.TXT"), QStringLiteral("foto.JPG")};
    QTest::newRow("star") << QStringLiteral("*") << false << topFiles;
    QTest::newRow("star dot star") << QStringLiteral("*.*") << false << topFiles;
    QTest::newRow("suffix, any case")
        << QStringLiteral("*.jpg") << false << QStringList{QStringLiteral("foto.JPG")};
    QTest::newRow("the root folder itself, recursing")
        << QString() << true << QStringList{QStringLiteral("articoli.txt"), QStringLiteral("empty.dat"),
                                            QStringLiteral("FLAGS.TXT"),    QStringLiteral("foto.JPG"),
                                            QStringLiteral("sub/"),         QStringLiteral("sub/nested.txt")};
    QTest::newRow("recursing") << QStringLiteral("*.*") << true
                               << QStringList{
                                      QStringLiteral("articoli.txt"), QStringLiteral("empty.dat"),
                                      QStringLiteral("FLAGS.TXT"),    QStringLiteral("foto.JPG"),
                                      QStringLiteral("sub/"),         QStringLiteral("sub/nested.txt")};
}

void tst_ArchiveBuild::patternsAndRecursion()
{
    QFETCH(QString, pattern);
    QFETCH(bool, recurse);
    const QString outbox = makeOutbox();
    writeFile(outbox + QStringLiteral("/.hidden"), "x");
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    zip.setRootDirectory(outbox);
    zip.setRecurseFolders(recurse);
    zip.AddFile(pattern.isEmpty() ? outbox : outbox + u'/' + pattern);
    QCOMPARE(zip.MakeZipFile(), 0);
    QStringList names = pythonNames(zip.ZipFileName());
    names.sort(Qt::CaseInsensitive);
    QTEST(names, "entries");
}

void tst_ArchiveBuild::nothingMatched()
{
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    zip.AddFile(m_dir->filePath(QStringLiteral("missing/*.*")));
    QVERIFY(zip.MakeZipFile() != 0);
    QVERIFY(zip.GetLastMessage().contains(QStringLiteral("name not matched: querty")));
    QVERIFY(zip.GetLastMessage().contains(QStringLiteral("Nothing to do")));
    QCOMPARE(tree(m_dir->path()), QStringList());

    // A warning longer than the library's print buffer arrives whole.
    const QString longName = m_dir->filePath(QString(5000, u'n'));
    CGZipFiles longWarning;
    longWarning.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    longWarning.AddFile(longName);
    QVERIFY(longWarning.MakeZipFile() != 0);
    QVERIFY(longWarning.GetLastMessage().contains(QStringLiteral("name not matched: ") + longName + u'\n'));
}

void tst_ArchiveBuild::failedBuildLeavesNoFile_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("folder missing") << QStringLiteral("nowhere/p.zip") << QStringLiteral("p.zip");
    QTest::newRow("archive path is a folder") << QStringLiteral("users") << QStringLiteral("users");
    QTest::newRow("existing file is no archive") << QStringLiteral("junk.zip") << QStringLiteral("junk.zip");
}

void tst_ArchiveBuild::failedBuildLeavesNoFile()
{
    QFETCH(QString, explanation);
    const QString outbox = makeOutbox();
    writeFile(m_dir->filePath(QStringLiteral("junk.zip")), "not an archive");
    const QStringList before = tree(m_dir->path());
    CGZipFiles zip;
    QFETCH(QString, archive);
    zip.setZipFileName(m_dir->filePath(archive));
    zip.AddFile(outbox + QStringLiteral("/*.*"));
    QVERIFY(zip.MakeZipFile() != 0);
    QVERIFY2(zip.GetLastMessage().contains(explanation), qPrintable(zip.GetLastMessage()));
    QCOMPARE(tree(m_dir->path()), before);
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("junk.zip"))), QByteArray("not an archive"));
}

void tst_ArchiveBuild::existingArchiveIsAddedTo()
{
    const QString outbox = makeOutbox();
    const QString packet = m_dir->filePath(QStringLiteral("p.zip"));
    CGZipFiles first;
    first.setZipFileName(packet);
    first.setRootDirectory(outbox);
    first.AddFile(outbox + QStringLiteral("/FLAGS.TXT"));
    QCOMPARE(first.MakeZipFile(), 0);

    writeFile(outbox + QStringLiteral("/FLAGS.TXT"), "1111\r\n");
    CGZipFiles second;
    second.setZipFileName(packet);
    second.setRootDirectory(outbox);
    second.AddFile(outbox + QStringLiteral("/FLAGS.TXT"));
    second.AddFile(outbox + QStringLiteral("/empty.dat"));
    QCOMPARE(second.MakeZipFile(), 0);
    QCOMPARE(pythonNames(packet), (QStringList{QStringLiteral("FLAGS.TXT"), QStringLiteral("empty.dat")}));
    QByteArray content;
    QCOMPARE(
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), packet, QStringLiteral("FLAGS.TXT")}, &content),
        0);
    QCOMPARE(content, QByteArray("1111\r\n"));
}

void tst_ArchiveBuild::twoPacketsOnTwoThreads()
{
    const QString outbox = makeOutbox();
    const QString images = m_dir->filePath(QStringLiteral("Images"));
    for (int i = 0; i < 30; ++i)
        writeFile(images + QStringLiteral("/img%1.jpg").arg(i), QByteArray(30000 + i, char('a' + i % 26)));
    int results[2] = {-1, -1};
    QString messages[2];
    const auto build = [&](int slot, const QString& folder, const QString& name) {
        CGZipFiles zip;
        zip.setZipFileName(m_dir->filePath(name));
        zip.AddFile(folder + QStringLiteral("/*.*"));
        results[slot] = zip.MakeZipFile();
        messages[slot] = zip.GetLastMessage();
    };
    std::thread a(build, 0, outbox, QStringLiteral("pktPC.zip"));
    std::thread b(build, 1, images, QStringLiteral("pktIMG.zip"));
    a.join();
    b.join();
    QCOMPARE(results[0], 0);
    QCOMPARE(results[1], 0);
    // Each job's messages are its own.
    QVERIFY(messages[0].contains(QStringLiteral("articoli.txt")) &&
            !messages[0].contains(QStringLiteral("img")));
    QVERIFY(messages[1].contains(QStringLiteral("img29.jpg")) &&
            !messages[1].contains(QStringLiteral("articoli")));
    QCOMPARE(pythonNames(m_dir->filePath(QStringLiteral("pktPC.zip"))).size(), 4);
    QCOMPARE(pythonNames(m_dir->filePath(QStringLiteral("pktIMG.zip"))).size(), 30);
}

void tst_ArchiveBuild::bigFilesReadBackWhole_data()
{
    // Files past one piece are deflated in pieces on several threads and joined into one stream.
    QTest::addColumn<QByteArray>("content");
    QByteArray text;
    for (int i = 0; text.size() < 3700000; ++i)
        text += "ORD" + QByteArray::number(i) + ";cliente " + QByteArray::number(i % 977) + ";" +
                QByteArray::number(i * 7919 % 100000) + "\r\n";
    QByteArray noise(2500000, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const qsizetype piece = qsizetype(1) << 20;
    QTest::newRow("text, several pieces") << text;
    QTest::newRow("exactly one piece") << text.left(piece);
    QTest::newRow("one piece and a byte") << text.left(piece + 1);
    // Pieces that do not shrink are kept in stored blocks, inside the deflated entry.
    QTest::newRow("incompressible pieces among text") << text.left(piece + 5000) + noise + text.left(70000);
    QTest::newRow("zeros") << QByteArray(2 * piece + 3, '\0');
}

void tst_ArchiveBuild::bigFilesReadBackWhole()
{
    QFETCH(QByteArray, content);
    const QString folder = m_dir->filePath(QStringLiteral("out"));
    QByteArray picture(300000, '\0');
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    QVERIFY(writeFile(folder + QStringLiteral("/big.csv"), content));
    QVERIFY(writeFile(folder + QStringLiteral("/photo.jpg"), picture));
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    zip.setRootDirectory(folder);
    zip.AddFile(folder + QStringLiteral("/*.*"));
    QCOMPARE(zip.MakeZipFile(), 0);

    QByteArray output;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip.ZipFileName()}, &output), 0);
    QVERIFY2(output.contains("No errors detected"), output.constData());
    const QString script = QStringLiteral("import sys, zipfile, hashlib\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "for i in z.infolist():\n"
                                          "    print(i.compress_type, i.filename, "
                                          "hashlib.sha256(z.read(i)).hexdigest())\n");
    QCOMPARE(run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip.ZipFileName()}, &output), 0);
    const auto sha = [](const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    };
    QCOMPARE(output, "8 big.csv " + sha(content) + "\n0 photo.jpg " + sha(picture) + "\n");
    // libzip, through our own extractor.
    const QString target = m_dir->filePath(QStringLiteral("back"));
    CGUnzipFiles unzip;
    QCOMPARE(unzip.Unzip(zip.ZipFileName(), target), 0);
    QVERIFY(readFile(target + QStringLiteral("/big.csv")) == content);
    QVERIFY(readFile(target + QStringLiteral("/photo.jpg")) == picture);
}

void tst_ArchiveBuild::largeFileIsStreamed()
{
    // Big enough to be deflated by libzip as it writes instead of in memory beforehand.
    const QString big = m_dir->filePath(QStringLiteral("out/big.dat"));
    QDir().mkpath(m_dir->filePath(QStringLiteral("out")));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(130) << 20));
    file.close();
    writeFile(m_dir->filePath(QStringLiteral("out/small.txt")), "small\n");
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("p.zip")));
    zip.setRootDirectory(m_dir->path());
    zip.AddFile(m_dir->filePath(QStringLiteral("out/*")));
    QCOMPARE(zip.MakeZipFile(), 0);
    QVERIFY(QFileInfo(zip.ZipFileName()).size() < (qint64(1) << 20));
    QByteArray output;
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-t"), zip.ZipFileName()}, &output), 0);
    QVERIFY(output.contains("OK"));
}

void tst_ArchiveBuild::archiveFolderIgnoresCase()
{
    // A mailbox copied from the old host may spell its folders in other letter cases.
    const QString outbox = makeOutbox();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("users/A1/Temp"))));
    CGZipFiles zip;
    zip.setZipFileName(m_dir->filePath(QStringLiteral("USERS/a1/TEMP/pktPC.zip")));
    zip.AddFile(outbox + QStringLiteral("/FLAGS.TXT"));
    QVERIFY2(zip.MakeZipFile() == 0, qPrintable(zip.GetLastMessage()));
    QCOMPARE(tree(m_dir->filePath(QStringLiteral("users/A1/Temp"))),
             QStringList{QStringLiteral("pktPC.zip")});
}

QTEST_GUILESS_MAIN(tst_ArchiveBuild)
#include "tst_ArchiveBuild.moc"

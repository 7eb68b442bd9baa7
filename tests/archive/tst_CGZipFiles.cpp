#include "RecordingZipLibrary.h"
#include "archive/CGZipFiles.h"
#include "util/ObjectError.h"

#include <QTest>

// What the builder keeps and what it hands to the zip library, checked on a recording library.
class tst_CGZipFiles : public QObject
{
    Q_OBJECT

private slots:
    void newObjectDefaults();
    void duplicateAndMissingNames_data();
    void duplicateAndMissingNames();
    void listLimit_data();
    void listLimit();
    void emptyListStillCallsLibrary();
    void optionRecord();
    void lastMessageHoldsOnlyTheLatestRun();
    void unavailableEntryIsPassedOver();
};

void tst_CGZipFiles::newObjectDefaults()
{
    CGZipFiles zip(std::make_shared<RecordingZipLibrary>());
    QCOMPARE(zip.ZipFileCount(), 0);
    QCOMPARE(zip.RootDirectory(), QStringLiteral("\\"));
    QVERIFY(zip.ZipFileName().isEmpty());
    QVERIFY(!zip.RecurseFolders() && !zip.Encrypted() && !zip.IncludeSystemFiles() && !zip.UpdatingZip());
    zip.AddFile(QStringLiteral("/a/one.txt"));
    zip.AddFile(QStringLiteral("/a/two.txt"));
    zip.AddFile(QStringLiteral("/a/three.txt"));
    QCOMPARE(zip.ZipFileCount(), 3);
}

void tst_CGZipFiles::duplicateAndMissingNames_data()
{
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("countAfter");

    QTest::newRow("add same path in other case")
        << false << QStringLiteral("/OUT/Box/A.TXT") << -2147219503 << QStringLiteral("CGZip::AddFile")
        << QStringLiteral("File is already in Zip List") << 1;
    QTest::newRow("add the fixed first entry")
        << false << QStringLiteral("QUERTY") << -2147219503 << QStringLiteral("CGZip::AddFile")
        << QStringLiteral("File is already in Zip List") << 1;
    QTest::newRow("remove name never added")
        << true << QStringLiteral("/out/box/b.txt") << -2147219502 << QStringLiteral("CGZip::RemoveFile")
        << QStringLiteral("File is not in Zip List") << 1;
}

void tst_CGZipFiles::duplicateAndMissingNames()
{
    QFETCH(bool, remove);
    QFETCH(QString, name);
    CGZipFiles zip(std::make_shared<RecordingZipLibrary>());
    zip.AddFile(QStringLiteral("/out/box/a.txt"));
    try {
        remove ? zip.RemoveFile(name) : zip.AddFile(name);
        QFAIL("no error raised");
    } catch (const ObjectError& error) {
        QFETCH(int, number);
        QCOMPARE(error.number(), number);
        QTEST(error.source(), "source");
        QTEST(error.description(), "description");
    }
    QTEST(zip.ZipFileCount(), "countAfter");
    zip.RemoveFile(QStringLiteral("/OUT/BOX/A.txt"));
    QCOMPARE(zip.ZipFileCount(), 0);
}

void tst_CGZipFiles::listLimit_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<bool>("callTestFile");
    QTest::addColumn<bool>("testFileAnswer");
    QTest::addColumn<int>("argcPassed"); // -1: MakeZipFile fails before the library

    QTest::newRow("999 names fit") << 999 << true << false << 1000;
    QTest::newRow("1000 names reset by TestFile") << 1000 << true << true << 1;
    QTest::newRow("1000 names without TestFile") << 1000 << false << false << -1;
}

void tst_CGZipFiles::listLimit()
{
    QFETCH(int, added);
    QFETCH(bool, callTestFile);
    QFETCH(int, argcPassed);
    auto library = std::make_shared<RecordingZipLibrary>();
    CGZipFiles zip(library);
    for (int i = 0; i < added; ++i)
        zip.AddFile(QStringLiteral("/images/%1.jpg").arg(i));
    if (callTestFile) {
        QTEST(zip.TestFile(), "testFileAnswer");
        QCOMPARE(zip.ZipFileCount(), argcPassed - 1);
    }
    if (argcPassed < 0) {
        try {
            zip.MakeZipFile();
            QFAIL("no error raised");
        } catch (const ObjectError& error) {
            QCOMPARE(error.source(), QStringLiteral("CGZipFiles::MakeZipFile"));
            QCOMPARE(error.number(), 9);
        }
        QVERIFY(library->calls.isEmpty());
        return;
    }
    zip.MakeZipFile();
    QCOMPARE(library->argc, argcPassed);
    QCOMPARE(library->names.front(), QStringLiteral("querty"));
    QVERIFY(!library->names.at(static_cast<std::size_t>(argcPassed - 1)).isNull());
    if (argcPassed < ZipNameSlots)
        QVERIFY(library->names.at(static_cast<std::size_t>(argcPassed)).isNull());
}

void tst_CGZipFiles::emptyListStillCallsLibrary()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    library->archiveResult = 12;
    CGZipFiles zip(library);
    zip.setZipFileName(QStringLiteral("/temp/pktPC.zip"));
    QCOMPARE(zip.MakeZipFile(), 12);
    QCOMPARE(library->calls, (QStringList{QStringLiteral("ZpInit"), QStringLiteral("ZpSetOptions"),
                                          QStringLiteral("ZpArchive")}));
    QCOMPARE(library->argc, 1);
    QCOMPARE(library->zipFileName, QStringLiteral("/temp/pktPC.zip"));
    QCOMPARE(library->names.front(), QStringLiteral("querty"));
    QVERIFY(library->names.at(1).isNull());
}

void tst_CGZipFiles::optionRecord()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    CGZipFiles zip(library);
    zip.setEncrypted(true);
    zip.setIncludeSystemFiles(true);
    zip.setRecurseFolders(true);
    zip.setUpdatingZip(true);
    zip.setRootDirectory(QStringLiteral("/home/office/users"));
    zip.AddFile(QStringLiteral("b.txt"));
    zip.AddFile(QStringLiteral("a.txt"));
    zip.MakeZipFile();

    QVERIFY(zip.Encrypted() && zip.IncludeSystemFiles());
    QCOMPARE(zip.RootDirectory(), QStringLiteral("/home/office/users"));
    const ZPOPT& o = library->options;
    QCOMPARE(o.szRootDir, QStringLiteral("/HOME/OFFICE/USERS"));
    QCOMPARE(o.fRecurse, 1);
    QCOMPARE(o.fUpdate, 1);
    const std::int32_t others[] = {
        o.fSuffix,       o.fEncrypt,       o.fSystem,      o.fVolume,     o.fExtra,
        o.fNoDirEntries, o.fExcludeDate,   o.fIncludeDate, o.fVerbose,    o.fQuiet,
        o.fCRLF_LF,      o.fLF_CRLF,       o.fJunkDir,     o.fGrow,       o.fForce,
        o.fMove,         o.fDeleteEntries, o.fFreshen,     o.fJunkSFX,    o.fLatestTime,
        o.fComment,      o.fOffsets,       o.fPrivilege,   o.fEncryption, o.fRepair};
    for (const std::int32_t value : others)
        QCOMPARE(value, 0);
    QCOMPARE(o.fLevel, std::int8_t(0));
    QVERIFY(o.Date.isEmpty());
    QCOMPARE(library->argc, 3);
    QCOMPARE(library->names.at(1), QStringLiteral("b.txt"));
    QCOMPARE(library->names.at(2), QStringLiteral("a.txt"));
    // The list is kept: a second build archives it again.
    zip.MakeZipFile();
    QCOMPARE(library->argc, 3);
}

void tst_CGZipFiles::lastMessageHoldsOnlyTheLatestRun()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    CGZipFiles zip(library);
    // The piece's length names the last byte to take; a zero byte ends the text early.
    library->printPieces = {QByteArray("first run\n"), QByteArray("cut\0hidden", 10)};
    zip.MakeZipFile();
    QCOMPARE(zip.GetLastMessage(), QStringLiteral("first run\ncut"));
    library->printPieces = {QByteArray("second")};
    zip.MakeZipFile();
    QCOMPARE(zip.GetLastMessage(), QStringLiteral("second"));
}

void tst_CGZipFiles::unavailableEntryIsPassedOver()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    library->failingEntry = QStringLiteral("ZpSetOptions");
    library->archiveResult = 0;
    CGZipFiles zip(library);
    QCOMPARE(zip.MakeZipFile(), 0);
    QCOMPARE(library->calls.last(), QStringLiteral("ZpArchive"));
}

QTEST_GUILESS_MAIN(tst_CGZipFiles)
#include "tst_CGZipFiles.moc"

#include "RecordingZipLibrary.h"
#include "archive/CGUnzipFiles.h"
#include "util/ObjectError.h"

#include <QTest>

#include <cstring>

// What the extractor keeps and hands to the unzip library, and how the glue treats what the
// library calls back with, checked on a recording library.
class tst_CGUnzipFiles : public QObject
{
    Q_OBJECT

private slots:
    void newObjectDefaults();
    void recordTheHostPasses();
    void propertyReachesItsField_data();
    void propertyReachesItsField();
    void argumentsReplaceProperties();
    void outOfRangeNumberFailsBeforeTheLibrary_data();
    void outOfRangeNumberFailsBeforeTheLibrary();
    void libraryFailureIsPassedOn();
    void printPieces();
    void listingLine();
    void emptyPasswordStopsFurtherPrompts();
    void replaceAnswers_data();
    void replaceAnswers();
};

void tst_CGUnzipFiles::newObjectDefaults()
{
    CGUnzipFiles unzip(std::make_shared<RecordingZipLibrary>());
    QCOMPARE(unzip.MessageLevel(), 2);
    QVERIFY(unzip.HonorDirectories() && unzip.OverWriteFiles() && unzip.CaseSensitive());
    QVERIFY(!unzip.ExtractNewer() && !unzip.SpaceToUnderScore() && !unzip.PromptOverwrite() &&
            !unzip.WriteToStdOut() && !unzip.TestZip() && !unzip.ExtractOnlyNewer() &&
            !unzip.DisplayComment() && !unzip.ConvertCRtoCRLF() && !unzip.Verbose());
    QCOMPARE(unzip.ExtractList(), 0);
    QCOMPARE(unzip.Privilege(), 0);
    QVERIFY(unzip.ZipFileName().isEmpty() && unzip.ExtractDir().isEmpty());
}

void tst_CGUnzipFiles::recordTheHostPasses()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    CGUnzipFiles unzip(library);
    unzip.setZipFileName(QStringLiteral("/users/A1/temp/up.zip"));
    unzip.setExtractDir(QStringLiteral("/users/A1/inbox/"));
    unzip.setHonorDirectories(false);
    library->unzipResult = 0;
    QCOMPARE(unzip.Unzip(), 0);

    QCOMPARE(library->calls,
             (QStringList{QStringLiteral("UzpVersion2"), QStringLiteral("Wiz_SingleEntryUnzip")}));
    QCOMPARE(library->ifnc, 0);
    QCOMPARE(library->xfnc, 0);
    QVERIFY(library->listsEmpty);
    const DCL& d = library->unzipOptions;
    QCOMPARE(d.lpszZipFN, QStringLiteral("/users/A1/temp/up.zip"));
    QCOMPARE(d.lpszExtractDir, QStringLiteral("/users/A1/inbox/"));
    QCOMPARE(d.fQuiet, 2);
    QCOMPARE(d.noflag, 1);
    QCOMPARE(d.C_flag, 1);
    const std::int32_t zeros[] = {d.ExtractOnlyNewer,
                                  d.SpaceToUnderscore,
                                  d.PromptToOverwrite,
                                  d.ncflag,
                                  d.ntflag,
                                  d.nvflag,
                                  d.nfflag,
                                  d.nzflag,
                                  d.ndflag,
                                  d.naflag,
                                  d.nZIflag,
                                  d.fPrivilege};
    for (const std::int32_t value : zeros)
        QCOMPARE(value, 0);
}

using Setter = std::function<void(CGUnzipFiles&)>;
using Field = std::function<std::int32_t(const DCL&)>;
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Field)

void tst_CGUnzipFiles::propertyReachesItsField_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<Field>("field");
    QTest::addColumn<int>("expected");

    QTest::newRow("ExtractNewer") << Setter([](CGUnzipFiles& u) { u.setExtractNewer(true); })
                                  << Field([](const DCL& d) { return d.nfflag; }) << 1;
    QTest::newRow("SpaceToUnderScore") << Setter([](CGUnzipFiles& u) { u.setSpaceToUnderScore(true); })
                                       << Field([](const DCL& d) { return d.SpaceToUnderscore; }) << 1;
    QTest::newRow("PromptOverwrite") << Setter([](CGUnzipFiles& u) { u.setPromptOverwrite(true); })
                                     << Field([](const DCL& d) { return d.PromptToOverwrite; }) << 1;
    QTest::newRow("MessageLevel") << Setter([](CGUnzipFiles& u) { u.setMessageLevel(-7); })
                                  << Field([](const DCL& d) { return d.fQuiet; }) << -7;
    QTest::newRow("WriteToStdOut") << Setter([](CGUnzipFiles& u) { u.setWriteToStdOut(true); })
                                   << Field([](const DCL& d) { return d.ncflag; }) << 1;
    QTest::newRow("TestZip") << Setter([](CGUnzipFiles& u) { u.setTestZip(true); })
                             << Field([](const DCL& d) { return d.ntflag; }) << 1;
    QTest::newRow("ExtractList") << Setter([](CGUnzipFiles& u) { u.setExtractList(3); })
                                 << Field([](const DCL& d) { return d.nvflag; }) << 3;
    QTest::newRow("ExtractOnlyNewer") << Setter([](CGUnzipFiles& u) { u.setExtractOnlyNewer(true); })
                                      << Field([](const DCL& d) { return d.ExtractOnlyNewer; }) << 1;
    QTest::newRow("DisplayComment") << Setter([](CGUnzipFiles& u) { u.setDisplayComment(true); })
                                    << Field([](const DCL& d) { return d.nzflag; }) << 1;
    QTest::newRow("HonorDirectories") << Setter([](CGUnzipFiles& u) { u.setHonorDirectories(false); })
                                      << Field([](const DCL& d) { return d.ndflag; }) << 0;
    QTest::newRow("OverWriteFiles") << Setter([](CGUnzipFiles& u) { u.setOverWriteFiles(false); })
                                    << Field([](const DCL& d) { return d.noflag; }) << 0;
    QTest::newRow("ConvertCRtoCRLF") << Setter([](CGUnzipFiles& u) { u.setConvertCRtoCRLF(true); })
                                     << Field([](const DCL& d) { return d.naflag; }) << 1;
    QTest::newRow("Verbose") << Setter([](CGUnzipFiles& u) { u.setVerbose(true); })
                             << Field([](const DCL& d) { return d.nZIflag; }) << 1;
    QTest::newRow("CaseSensitive") << Setter([](CGUnzipFiles& u) { u.setCaseSensitive(false); })
                                   << Field([](const DCL& d) { return d.C_flag; }) << 0;
    QTest::newRow("Privilege") << Setter([](CGUnzipFiles& u) { u.setPrivilege(2); })
                               << Field([](const DCL& d) { return d.fPrivilege; }) << 2;
}

void tst_CGUnzipFiles::propertyReachesItsField()
{
    QFETCH(Setter, set);
    QFETCH(Field, field);
    auto library = std::make_shared<RecordingZipLibrary>();
    CGUnzipFiles unzip(library);
    set(unzip);
    unzip.Unzip();
    QTEST(field(library->unzipOptions), "expected");
}

void tst_CGUnzipFiles::argumentsReplaceProperties()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    CGUnzipFiles unzip(library);
    unzip.setZipFileName(QStringLiteral("/a.zip"));
    unzip.setExtractDir(QStringLiteral("/in"));
    unzip.Unzip(QString(), QStringLiteral("/other"));
    QCOMPARE(library->unzipOptions.lpszZipFN, QStringLiteral("/a.zip"));
    QCOMPARE(library->unzipOptions.lpszExtractDir, QStringLiteral("/other"));
    QCOMPARE(unzip.ExtractDir(), QStringLiteral("/other"));
    unzip.Unzip(QStringLiteral("/b.zip"));
    QCOMPARE(library->unzipOptions.lpszZipFN, QStringLiteral("/b.zip"));
    QCOMPARE(library->unzipOptions.lpszExtractDir, QStringLiteral("/other"));
}

void tst_CGUnzipFiles::outOfRangeNumberFailsBeforeTheLibrary_data()
{
    QTest::addColumn<Setter>("set");
    QTest::newRow("MessageLevel 40000") << Setter([](CGUnzipFiles& u) { u.setMessageLevel(40000); });
    QTest::newRow("ExtractList -40000") << Setter([](CGUnzipFiles& u) { u.setExtractList(-40000); });
    QTest::newRow("Privilege 32768") << Setter([](CGUnzipFiles& u) { u.setPrivilege(32768); });
}

void tst_CGUnzipFiles::outOfRangeNumberFailsBeforeTheLibrary()
{
    QFETCH(Setter, set);
    auto library = std::make_shared<RecordingZipLibrary>();
    CGUnzipFiles unzip(library);
    set(unzip);
    try {
        unzip.Unzip();
        QFAIL("no error raised");
    } catch (const ObjectError& error) {
        QCOMPARE(error.source(), QStringLiteral("CGUnZipFiles::Unzip"));
        QCOMPARE(error.number(), 6);
        QCOMPARE(error.description(), QStringLiteral("Overflow"));
    }
    QVERIFY(library->calls.isEmpty());
}

void tst_CGUnzipFiles::libraryFailureIsPassedOn()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    library->failingEntry = QStringLiteral("UzpVersion2");
    CGUnzipFiles unzip(library);
    try {
        unzip.Unzip();
        QFAIL("no error raised");
    } catch (const ObjectError& error) {
        QCOMPARE(error.source(), QStringLiteral("CGUnZipFiles::Unzip"));
        QCOMPARE(error.description(), QStringLiteral("entry not found in the library"));
    }
    QCOMPARE(library->calls, QStringList{QStringLiteral("UzpVersion2")});
}

void tst_CGUnzipFiles::printPieces()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    library->printPieces = {QByteArray("Archive:  up.zip"), QByteArray("\n"), QByteArray("\nrest dropped"),
                            QByteArray("  inflating: a.txt")};
    CGUnzipFiles unzip(library);
    unzip.Unzip();
    QCOMPARE(unzip.GetLastMessage(), QStringLiteral("Archive:  up.zip\r\n\r\n  inflating: a.txt"));
    library->printPieces = {QByteArray("next")};
    unzip.Unzip();
    QCOMPARE(unzip.GetLastMessage(), QStringLiteral("next"));
}

void tst_CGUnzipFiles::listingLine()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    library->duringUnzip = [](USERFUNCTIONS& f) {
        f.message(1234, 600, 51, 3, 7, 2009, 9, 5, ' ', "report.txt", "Defl:N", 0, ' ');
        f.message(12345678, 10, 99, 12, 31, 1999, 23, 59, ' ',
                  "a-very-long-name-that-goes-well-beyond-fifty-characters.txt", "Stored", 0, ' ');
    };
    CGUnzipFiles unzip(library);
    unzip.setExtractList(1);
    unzip.Unzip();
    const QStringList lines = unzip.state().ListingText.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(3).isEmpty());
    const QString header = lines.at(0);
    QCOMPARE(header.size(), 80);
    QCOMPARE(header.left(9), QStringLiteral("Filename:"));
    QCOMPARE(header.mid(52, 4), QStringLiteral("Size"));
    QCOMPARE(header.mid(61, 4), QStringLiteral("Date"));
    QCOMPARE(header.mid(70, 4), QStringLiteral("Time"));
    const QString first = lines.at(1);
    QCOMPARE(first.size(), 80);
    QCOMPARE(first.left(50), QStringLiteral("report.txt").leftJustified(50));
    QCOMPARE(first.mid(50, 7), QStringLiteral("   1234"));
    QCOMPARE(first.mid(59, 8), QStringLiteral("03/07/09"));
    QCOMPARE(first.mid(69, 5), QStringLiteral(" 9:05"));
    QCOMPARE(first.mid(74).trimmed(), QString());
    const QString second = lines.at(2);
    QCOMPARE(second.left(50), QStringLiteral("a-very-long-name-that-goes-well-beyond-fifty-chara"));
    QCOMPARE(second.mid(50, 7), QStringLiteral("2345678"));
    QCOMPARE(second.mid(59, 8), QStringLiteral("12/31/99"));
    QCOMPARE(second.mid(69, 5), QStringLiteral("23:59"));
    QCOMPARE(unzip.state().ListingLineCount, std::int16_t(2));
}

void tst_CGUnzipFiles::emptyPasswordStopsFurtherPrompts()
{
    auto library = std::make_shared<RecordingZipLibrary>();
    std::vector<int> answers;
    library->duringUnzip = [&answers](USERFUNCTIONS& f) {
        for (int i = 0; i < 2; ++i) {
            char buffer[257];
            std::memset(buffer, 'x', sizeof(buffer));
            answers.push_back(f.password(buffer, sizeof(buffer), "pw", "a.txt"));
        }
    };
    CGUnzipFiles unzip(library);
    QStringList prompts;
    unzip.state().questions.password = [&prompts](const QString& prompt) {
        prompts.append(prompt);
        return QString();
    };
    unzip.Unzip();
    QCOMPARE(answers, (std::vector<int>{1, 1}));
    QCOMPARE(prompts, QStringList{QStringLiteral("Please Enter The Password!")});
    unzip.Unzip();
    QCOMPARE(prompts.size(), 2);

    // A given password fills the buffer from index 0, zeroes the rest.
    QByteArray written;
    library->duringUnzip = [&written, &answers](USERFUNCTIONS& f) {
        char buffer[257];
        std::memset(buffer, 'x', sizeof(buffer));
        answers.push_back(f.password(buffer, sizeof(buffer), "pw", "a.txt"));
        written = QByteArray(buffer, sizeof(buffer));
    };
    unzip.state().questions.password = [](const QString&) { return QStringLiteral("s3cret"); };
    unzip.Unzip();
    QCOMPARE(answers.back(), 0);
    QCOMPARE(written.left(7), QByteArray("s3cret\0", 7));
    QCOMPARE(written.count('\0'), 257 - 6);
}

void tst_CGUnzipFiles::replaceAnswers_data()
{
    QTest::addColumn<int>("answer"); // UnzipQuestions::Answer
    QTest::addColumn<int>("reply");
    QTest::newRow("yes") << int(UnzipQuestions::Answer::Yes) << 102;
    QTest::newRow("no") << int(UnzipQuestions::Answer::No) << 100;
    QTest::newRow("cancel") << int(UnzipQuestions::Answer::Cancel) << 104;
}

void tst_CGUnzipFiles::replaceAnswers()
{
    QFETCH(int, answer);
    auto library = std::make_shared<RecordingZipLibrary>();
    int reply = 0;
    library->duringUnzip = [&reply](USERFUNCTIONS& f) {
        char name[300] = "/in/data.txt";
        reply = f.replace(name);
    };
    CGUnzipFiles unzip(library);
    QString text;
    QString title;
    unzip.state().questions.replace = [&](const QString& t, const QString& c) {
        text = t;
        title = c;
        return static_cast<UnzipQuestions::Answer>(answer);
    };
    unzip.Unzip();
    QTEST(reply, "reply");
    QCOMPARE(text, QStringLiteral("Overwrite /in/data.txt?"));
    QCOMPARE(title, QStringLiteral("VBUnZip32 - File Already Exists!"));
}

QTEST_GUILESS_MAIN(tst_CGUnzipFiles)
#include "tst_CGUnzipFiles.moc"

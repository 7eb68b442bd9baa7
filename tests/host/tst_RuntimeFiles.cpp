#include "host/ProgramFolder.h"
#include "host/RuntimeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The shipped files and the program folder, for a build tree and for an installed layout
// (<prefix>/bin beside <prefix>/share/velmaris) made in a temporary folder.
class tst_RuntimeFiles final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString Path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    void Touch(const QString& relative)
    {
        QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
        QFile file(Path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString& entry : QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QDir(Path(entry)).removeRecursively();
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("data"))));
        QCoreApplication::setOrganizationName(QStringLiteral("Velmaris"));
        QCoreApplication::setApplicationName(QStringLiteral("Velmaris"));
    }

    void chimeIsFoundBesideTheProgramOrInTheInstalledDataFolder_data()
    {
        QTest::addColumn<QStringList>("files"); // relative to the temporary folder
        QTest::addColumn<QString>("found");
        QTest::newRow("build tree") << QStringList{QStringLiteral("bin/ding.wav")}
                                    << QStringLiteral("bin/ding.wav");
        QTest::newRow("installed") << QStringList{QStringLiteral("share/velmaris/ding.wav")}
                                   << QStringLiteral("share/velmaris/ding.wav");
        QTest::newRow("a copy beside the program wins")
            << QStringList{QStringLiteral("bin/ding.wav"), QStringLiteral("share/velmaris/ding.wav")}
            << QStringLiteral("bin/ding.wav");
        QTest::newRow("installed without the chime")
            << QStringList{QStringLiteral("share/velmaris/other.txt")} << QStringLiteral("bin/ding.wav");
        QTest::newRow("nowhere") << QStringList{} << QStringLiteral("bin/ding.wav");
    }

    void chimeIsFoundBesideTheProgramOrInTheInstalledDataFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, found);
        QDir().mkpath(Path(QStringLiteral("bin")));
        for (const QString& file : std::as_const(files))
            Touch(file);
        QCOMPARE(RuntimeFilePath(Path(QStringLiteral("bin")), QStringLiteral("ding.wav")), Path(found));
    }

    void programFolderIsTheExecutablesOnlyOutsideAnInstallation_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("besideTheProgram");
        QTest::newRow("build tree") << false << true << true;
        QTest::newRow("read-only folder") << false << false << false;
        // Root may write to /usr/bin; the log and the agents still go to the user's data folder.
        QTest::newRow("installed, writable") << true << true << false;
        QTest::newRow("installed") << true << false << false;
    }

    void programFolderIsTheExecutablesOnlyOutsideAnInstallation()
    {
        QFETCH(bool, installed);
        QFETCH(bool, writable);
        QFETCH(bool, besideTheProgram);
        const QString bin = Path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        if (installed)
            QDir().mkpath(Path(QStringLiteral("share/velmaris")));
        if (!writable)
            QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const bool isRoot = QFileInfo(bin).isWritable() && !writable;
        const QString folder = ProgramFolderFor(bin);
        QFile::setPermissions(bin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (isRoot)
            QSKIP("root writes to every folder");
        QCOMPARE(IsInstalledProgram(bin), installed);
        QCOMPARE(folder, besideTheProgram ? bin : Path(QStringLiteral("data/Velmaris/Velmaris")));
        QVERIFY(QFileInfo(folder).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_RuntimeFiles)
#include "tst_RuntimeFiles.moc"

#include "util/CaseInsensitivePath.h"
#include "util/FileSystemUtils.h"
#include "util/FolderNameIndex.h"
#include "util/ObjectError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QStringList Tree(const QString& root)
{
    QStringList found;
    const QDir base(root);
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            found << base.relativeFilePath(info.filePath()) +
                         (info.isDir() && !info.isSymLink() ? u"/" : u"");
            if (info.isDir() && !info.isSymLink())
                walk(info.filePath());
        }
    };
    walk(root);
    return found;
}

class PostedMarker final : public QObject
{
public:
    bool delivered = false;
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            delivered = true;
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class tst_FileSystemUtils final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void init()
    {
        m_root = m_dir.path() + QStringLiteral("/") + QString::fromLatin1(QTest::currentTestFunction()) +
                 QString::fromLatin1(QTest::currentDataTag());
        QDir().mkpath(m_root);
    }

    void existence_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("file");
        QTest::newRow("folder") << QStringLiteral("sub") << true << false;
        QTest::newRow("file") << QStringLiteral("f.txt") << false << true;
        QTest::newRow("hidden file") << QStringLiteral(".hidden") << false << true;
        QTest::newRow("missing") << QStringLiteral("nothing") << false << false;
        QTest::newRow("below a file") << QStringLiteral("f.txt/x") << false << false;
        QTest::newRow("empty path") << QString() << false << false;
        QTest::newRow("NUL in name") << QStringLiteral("f.txt\0zz") << false << false;
    }

    void existence()
    {
        QFETCH(QString, relative);
        QFETCH(bool, folder);
        QFETCH(bool, file);
        QDir().mkpath(m_root + QStringLiteral("/sub"));
        WriteFile(m_root + QStringLiteral("/f.txt"));
        WriteFile(m_root + QStringLiteral("/.hidden"));
        const QString path = relative.isEmpty() ? QString() : m_root + u'/' + relative;
        QCOMPARE(FolderExists(path), folder);
        QCOMPARE(FileExists(path), file);
    }

    void folderIsEmpty_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("empty");
        QTest::newRow("nothing") << QStringList() << QStringList() << true;
        QTest::newRow("only subfolders")
            << QStringList() << QStringList{QStringLiteral("a"), QStringLiteral("b")} << true;
        QTest::newRow("only hidden files") << QStringList{QStringLiteral(".x")} << QStringList() << true;
        QTest::newRow("files in subfolders") << QStringList{QStringLiteral("a/f")} << QStringList() << true;
        QTest::newRow("one file") << QStringList{QStringLiteral("pkt.zip")} << QStringList() << false;
    }

    void folderIsEmpty()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(bool, empty);
        for (const QString& folder : folders)
            QDir().mkpath(m_root + u'/' + folder);
        for (const QString& file : files)
            WriteFile(m_root + u'/' + file);
        QCOMPARE(FolderIsEmpty(m_root), empty);
    }

    void folderIsEmptyOddPaths()
    {
        QVERIFY(FolderIsEmpty(m_root + QStringLiteral("/missing")));
        QVERIFY(!FolderIsEmpty(m_root + QStringLiteral("/bad\0name")));
        if (::geteuid() != 0) {
            QDir().mkpath(m_root + QStringLiteral("/locked"));
            WriteFile(m_root + QStringLiteral("/locked/f"));
            QFile::setPermissions(m_root + QStringLiteral("/locked"), QFileDevice::WriteOwner);
            QVERIFY(!FolderIsEmpty(m_root + QStringLiteral("/locked")));
            QFile::setPermissions(m_root + QStringLiteral("/locked"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    void stripNulls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("name") << QStringLiteral("name");
        QTest::newRow("blanks") << QStringLiteral("  name  ") << QStringLiteral("name");
        QTest::newRow("buffer") << QString(QStringLiteral("name ") + QChar(u'\0') + QStringLiteral("garbage"))
                                << QStringLiteral("name");
        QTest::newRow("only NUL") << QString(QChar(u'\0')) << QString();
    }

    void stripNulls()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StripNulls(text), expected);
    }

    void deleteFolderTreeRemovesEverything()
    {
        const QString tree = m_root + QStringLiteral("/agent");
        WriteFile(tree + QStringLiteral("/inbox/a.txt"));
        WriteFile(tree + QStringLiteral("/inbox/deep/.hidden"));
        WriteFile(tree + QStringLiteral("/outbox/ro.txt"));
        QFile::setPermissions(tree + QStringLiteral("/outbox/ro.txt"), QFileDevice::ReadOwner);
        QDir().mkpath(tree + QStringLiteral("/temp"));
        QCOMPARE(DeleteFolderTree(tree), 0);
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(DeleteFolderTree(tree), 0); // missing folder: nothing to do
    }

    void deleteFolderTreeNeverFollowsLinks()
    {
        const QString outside = m_root + QStringLiteral("/outside");
        WriteFile(outside + QStringLiteral("/keep.txt"));
        const QString tree = m_root + QStringLiteral("/agent");
        QDir().mkpath(tree);
        QVERIFY(QFile::link(outside, tree + QStringLiteral("/link")));
        QCOMPARE(DeleteFolderTree(tree), 0);
        QVERIFY(!QFileInfo::exists(tree));
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    }

    void deleteFolderTreeReportsFirstFailure()
    {
        if (::geteuid() == 0)
            QSKIP("root deletes files in read-only folders");
        const QString tree = m_root + QStringLiteral("/agent");
        WriteFile(tree + QStringLiteral("/locked/f.txt"));
        QFile::setPermissions(tree + QStringLiteral("/locked"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QCOMPARE(DeleteFolderTree(tree), EACCES);
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/locked/f.txt")));
        QFile::setPermissions(tree + QStringLiteral("/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void emptyFolder_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("left");
        const QStringList all{QStringLiteral(".h"),    QStringLiteral("A.ZIP"), QStringLiteral("b.txt"),
                              QStringLiteral("noext"), QStringLiteral("sub/"),  QStringLiteral("sub/in.zip")};
        QTest::newRow("every file") << QStringLiteral("*.*")
                                    << QStringList{QStringLiteral("sub/"), QStringLiteral("sub/in.zip")};
        QTest::newRow("case-blind pattern")
            << QStringLiteral("*.zip")
            << QStringList{QStringLiteral(".h"), QStringLiteral("b.txt"), QStringLiteral("noext"),
                           QStringLiteral("sub/"), QStringLiteral("sub/in.zip")};
        QTest::newRow("no match") << QStringLiteral("*.doc") << all;
    }

    void emptyFolder()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, left);
        for (const char* name : {".h", "A.ZIP", "b.txt", "noext", "sub/in.zip"})
            WriteFile(m_root + u'/' + QString::fromLatin1(name));
        EmptyFolder(m_root, pattern);
        QCOMPARE(Tree(m_root), left);
    }

    void emptyFolderSparesWhatKeepAnswers()
    {
        for (const char* name : {".h", "A.ZIP", "b.txt", "sub/in.zip"})
            WriteFile(m_root + u'/' + QString::fromLatin1(name));
        QStringList asked;
        EmptyFolder(m_root, QStringLiteral("*.*"), [&asked](const QString& path) {
            asked << path.section(u'/', -1);
            return path.endsWith(QStringLiteral(".ZIP"));
        });
        QCOMPARE(asked,
                 (QStringList{QStringLiteral(".h"), QStringLiteral("A.ZIP"), QStringLiteral("b.txt")}));
        QCOMPARE(Tree(m_root), (QStringList{QStringLiteral("A.ZIP"), QStringLiteral("sub/"),
                                            QStringLiteral("sub/in.zip")}));
    }

    void emptyFolderRaisesOnFailure()
    {
        if (::geteuid() == 0)
            QSKIP("root deletes files in read-only folders");
        WriteFile(m_root + QStringLiteral("/locked/f.txt"));
        QFile::setPermissions(m_root + QStringLiteral("/locked"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY_THROWS_EXCEPTION(ObjectError,
                                 EmptyFolder(m_root + QStringLiteral("/locked"), QStringLiteral("*.*")));
        QFile::setPermissions(m_root + QStringLiteral("/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void copyFilesFolder()
    {
        WriteFile(m_root + QStringLiteral("/src/a.db"), "new a");
        WriteFile(m_root + QStringLiteral("/src/b.db"), "b");
        WriteFile(m_root + QStringLiteral("/src/.hidden"), "h");
        WriteFile(m_root + QStringLiteral("/src/sub/c.db"), "c");
        QString source = m_root + QStringLiteral("/src");
        QString destination = m_root + QStringLiteral("/dst");
        PostedMarker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
        QString error;
        QVERIFY(Copy_Files_Folder(source, destination, [&](const QString& text) { error = text; }));
        QVERIFY(error.isEmpty());
        QVERIFY(marker.delivered); // events ran during the copy
        QCOMPARE(source, m_root + QStringLiteral("/src/"));
        QCOMPARE(destination, m_root + QStringLiteral("/dst/"));
        QCOMPARE(Tree(m_root + QStringLiteral("/dst")),
                 (QStringList{QStringLiteral("a.db"), QStringLiteral("b.db")}));

        WriteFile(m_root + QStringLiteral("/src/a.db"), "newer");
        QVERIFY(Copy_Files_Folder(source, destination));
        QFile copied(m_root + QStringLiteral("/dst/a.db"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("newer"));
    }

    void copyFilesFolderEmptySourceCreatesNothing()
    {
        QDir().mkpath(m_root + QStringLiteral("/src/sub"));
        QString source = m_root + QStringLiteral("/src/");
        QString destination = m_root + QStringLiteral("/dst");
        QVERIFY(Copy_Files_Folder(source, destination));
        QVERIFY(!QFileInfo::exists(destination));
    }

    void copyFilesFolderReportsError()
    {
        WriteFile(m_root + QStringLiteral("/src/a.db"));
        WriteFile(m_root + QStringLiteral("/dst")); // a file where the folder should go
        QString source = m_root + QStringLiteral("/src");
        QString destination = m_root + QStringLiteral("/dst");
        QString error;
        QVERIFY(!Copy_Files_Folder(source, destination, [&](const QString& text) { error = text; }));
        QVERIFY2(error.startsWith(QStringLiteral("Error in Copy_Files_Folder()\r\n75: ")), qPrintable(error));
        QVERIFY(error.contains(destination));
    }

    void resolveCaseInsensitive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << QStringLiteral("InBox") << QStringLiteral("InBox");
        QTest::newRow("exact preferred") << QStringLiteral("inbox") << QStringLiteral("inbox");
        QTest::newRow("other case") << QStringLiteral("INBOX") << QStringLiteral("InBox");
        QTest::newRow("file") << QStringLiteral("lock.lck") << QStringLiteral("LOCK.LCK");
        QTest::newRow("missing") << QStringLiteral("outbox") << QString();
        QTest::newRow("dot dot") << QStringLiteral("..") << QString();
        QTest::newRow("with separator") << QStringLiteral("InBox/x") << QString();
    }

    void resolveCaseInsensitive()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QDir().mkpath(m_root + QStringLiteral("/InBox"));
        QDir().mkpath(m_root + QStringLiteral("/inbox"));
        WriteFile(m_root + QStringLiteral("/LOCK.LCK"));
        QCOMPARE(ResolveCaseInsensitive(m_root, name), expected);
        // The folder read once answers as each lookup does.
        QCOMPARE(FolderNameIndex(m_root).Resolve(name), expected);
    }
    void resolveCaseInsensitivePath_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every part in another case")
            << QStringLiteral("USERS/ag1/TEMP/pktpc.zip") << QStringLiteral("Users/AG1/temp/pktPC.zip");
        QTest::newRow("missing tail kept as given")
            << QStringLiteral("users/AG1/New/File.txt") << QStringLiteral("Users/AG1/New/File.txt");
        QTest::newRow("dot dot cleaned first")
            << QStringLiteral("users/x/../ag1") << QStringLiteral("Users/AG1");
    }

    void resolveCaseInsensitivePath()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        QDir().mkpath(m_root + QStringLiteral("/Users/AG1/temp"));
        WriteFile(m_root + QStringLiteral("/Users/AG1/temp/pktPC.zip"));
        QCOMPARE(ResolveCaseInsensitivePath(m_root + u'/' + relative), m_root + u'/' + expected);
    }
};

QTEST_GUILESS_MAIN(tst_FileSystemUtils)
#include "tst_FileSystemUtils.moc"

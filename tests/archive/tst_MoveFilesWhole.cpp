#include "ArchiveTestSupport.h"
#include "MoveFilesWhole.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveTestSupport;

// Moving an unpacked packet from its staging folder into an inbox, on real folders: the inbox
// gets every file or keeps exactly what it had.
class tst_MoveFilesWhole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void movesAll();
    void leavesTheTargetAsItWas_data();
    void leavesTheTargetAsItWas();

private:
    // Every file under `folder` with its content, so that a comparison shows what changed.
    static QStringList contents(const QString& folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_staging;
};

void tst_MoveFilesWhole::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_staging = m_dir->filePath(QStringLiteral("staging"));
    for (const char* name : {"a.txt", "b.dbf", "c.txt"})
        QVERIFY(writeFile(m_staging + u'/' + QLatin1String(name), QByteArray("new ") + name));
}

QStringList tst_MoveFilesWhole::contents(const QString& folder)
{
    QStringList result;
    for (const QString& name : tree(folder))
        result << name + u'=' + QString::fromUtf8(readFile(folder + u'/' + name));
    return result;
}

void tst_MoveFilesWhole::movesAll()
{
    const QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    // One file the packet replaces, spelt in another letter case; one it does not touch.
    QVERIFY(writeFile(inbox + QStringLiteral("/B.DBF"), "old B"));
    QVERIFY(writeFile(inbox + QStringLiteral("/keep.txt"), "kept"));
    QCOMPARE(MoveFilesWhole(m_staging, inbox), QString());
    QCOMPARE(contents(inbox),
             (QStringList{QStringLiteral("B.DBF=new b.dbf"), QStringLiteral("a.txt=new a.txt"),
                          QStringLiteral("c.txt=new c.txt"), QStringLiteral("keep.txt=kept")}));
    QCOMPARE(tree(m_staging), QStringList());
}

void tst_MoveFilesWhole::leavesTheTargetAsItWas_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("reason");
    // Found before the first move.
    QTest::newRow("a folder where a file must go") << "folder"
                                                   << "cartella";
    // Found only when moving, after a.txt has replaced its old copy: that move is taken back.
    QTest::newRow("a name the inbox's path cannot hold") << "long name"
                                                         << "impossibile spostare";
}

void tst_MoveFilesWhole::leavesTheTargetAsItWas()
{
    QFETCH(QString, blocker);
    QFETCH(QString, reason);
    QString inbox = m_dir->filePath(QStringLiteral("inbox"));
    if (blocker == u"folder") {
        QVERIFY(QDir().mkpath(inbox + QStringLiteral("/c.txt")));
    } else {
        // The inbox lies deep enough that its path and a long file name pass the system's limit,
        // while the staging folder holds that name.
        while (inbox.size() < 3900)
            inbox += QStringLiteral("/") + QString(200, u'd');
        QVERIFY(QDir().mkpath(inbox));
        QVERIFY(writeFile(m_staging + u'/' + QString(220, u'z'), "long"));
    }
    QVERIFY(writeFile(inbox + QStringLiteral("/a.txt"), "old a"));
    QVERIFY(writeFile(inbox + QStringLiteral("/keep.txt"), "kept"));
    const QStringList inboxBefore = contents(inbox);
    const QStringList stagedBefore = contents(m_staging);

    const QString failure = MoveFilesWhole(m_staging, inbox);
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("resta com'era")), qPrintable(failure));
    QCOMPARE(contents(inbox), inboxBefore);
    QCOMPARE(contents(m_staging), stagedBefore);
}

QTEST_GUILESS_MAIN(tst_MoveFilesWhole)
#include "tst_MoveFilesWhole.moc"

#include "ArchiveTestSupport.h"
#include "UnpackStaging.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveTestSupport;

// Moving an unpacked packet from its staging folder into an inbox, on real folders: the inbox
// gets every file or keeps exactly what it had, and what a process ended half-way left is
// finished or rolled back by the next one.
class tst_UnpackStaging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void movesAll();
    void leavesTheTargetAsItWas_data();
    void leavesTheTargetAsItWas();
    void leftoversAreFinishedOrRolledBack_data();
    void leftoversAreFinishedOrRolledBack();
    void setAsideFilesWithoutAPlanStay();

private:
    // Every file under `folder` with its content, so that a comparison shows what changed.
    static QStringList contents(const QString& folder);
    // A staging folder in the mailbox for the inbox, holding a.txt, b.dbf and c.txt.
    UnpackStaging staged();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mailbox;
    QString m_inbox;
};

void tst_UnpackStaging::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_mailbox = m_dir->filePath(QStringLiteral("A01"));
    m_inbox = m_mailbox + QStringLiteral("/inbox");
    QVERIFY(QDir().mkpath(m_inbox));
}

QStringList tst_UnpackStaging::contents(const QString& folder)
{
    QStringList result;
    for (const QString& name : tree(folder))
        result << name + u'=' + QString::fromUtf8(readFile(folder + u'/' + name));
    return result;
}

UnpackStaging tst_UnpackStaging::staged()
{
    UnpackStaging staging(m_mailbox, m_inbox, QStringLiteral("dati.zip"));
    if (staging.Create())
        return staging;
    for (const char* name : {"a.txt", "b.dbf", "c.txt"})
        writeFile(staging.FilesFolder() + u'/' + QLatin1String(name), QByteArray("new ") + name);
    return staging;
}

void tst_UnpackStaging::movesAll()
{
    // One file the packet replaces, spelt in another letter case; one it does not touch.
    QVERIFY(writeFile(m_inbox + QStringLiteral("/B.DBF"), "old B"));
    QVERIFY(writeFile(m_inbox + QStringLiteral("/keep.txt"), "kept"));
    UnpackStaging staging = staged();
    QVERIFY(staging.Folder().startsWith(m_mailbox + QStringLiteral("/.scompattamento-")));
    QCOMPARE(staging.MoveIn().reason, QString());
    QCOMPARE(contents(m_inbox),
             (QStringList{QStringLiteral("B.DBF=new b.dbf"), QStringLiteral("a.txt=new a.txt"),
                          QStringLiteral("c.txt=new c.txt"), QStringLiteral("keep.txt=kept")}));
    QCOMPARE(staging.Remove(), QString());
    QCOMPARE(tree(m_mailbox).filter(QStringLiteral(".scompattamento")), QStringList());
}

void tst_UnpackStaging::leavesTheTargetAsItWas_data()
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

void tst_UnpackStaging::leavesTheTargetAsItWas()
{
    QFETCH(QString, blocker);
    QFETCH(QString, reason);
    if (blocker == u"folder") {
        QVERIFY(QDir().mkpath(m_inbox + QStringLiteral("/c.txt")));
    } else {
        // The inbox lies deep enough that its path and a long file name pass the system's limit,
        // while the staging folder holds that name.
        while (m_inbox.size() < 3900)
            m_inbox += QStringLiteral("/") + QString(200, u'd');
        QVERIFY(QDir().mkpath(m_inbox));
    }
    UnpackStaging staging = staged();
    if (blocker != u"folder")
        QVERIFY(writeFile(staging.FilesFolder() + u'/' + QString(220, u'z'), "long"));
    QVERIFY(writeFile(m_inbox + QStringLiteral("/a.txt"), "old a"));
    QVERIFY(writeFile(m_inbox + QStringLiteral("/keep.txt"), "kept"));
    const QStringList inboxBefore = contents(m_inbox);
    const QStringList stagedBefore = contents(staging.FilesFolder());

    const UnpackStaging::Trouble trouble = staging.MoveIn();
    QVERIFY2(trouble.reason.contains(reason), qPrintable(trouble.reason));
    QVERIFY2(trouble.reason.contains(QStringLiteral("resta com'era")), qPrintable(trouble.reason));
    QVERIFY(!trouble.outOfRoom);
    QVERIFY(!staging.LeftForRecovery());
    QCOMPARE(contents(m_inbox), inboxBefore);
    QCOMPARE(contents(staging.FilesFolder()), stagedBefore);
}

void tst_UnpackStaging::leftoversAreFinishedOrRolledBack_data()
{
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("inbox");
    QTest::newRow("ended before the first move")
        << false << QStringLiteral("interrotto prima dello spostamento")
        << QStringList{QStringLiteral("A.TXT=old A"), QStringLiteral("keep.txt=kept")};
    QTest::newRow("ended after the last move")
        << true << QStringLiteral("dati.zip in ") + QStringLiteral("%1 già completo")
        << QStringList{QStringLiteral("A.TXT=new a.txt"), QStringLiteral("b.dbf=new b.dbf"),
                       QStringLiteral("c.txt=new c.txt"), QStringLiteral("keep.txt=kept")};
}

void tst_UnpackStaging::leftoversAreFinishedOrRolledBack()
{
    QFETCH(bool, moved);
    QFETCH(QString, line);
    QVERIFY(writeFile(m_inbox + QStringLiteral("/A.TXT"), "old A"));
    QVERIFY(writeFile(m_inbox + QStringLiteral("/keep.txt"), "kept"));
    UnpackStaging staging = staged();
    if (moved)
        QCOMPARE(staging.MoveIn().reason, QString());
    QVERIFY(UnpackStaging::HasLeftovers(m_mailbox));

    const UnpackStaging::Recovered recovered = UnpackStaging::Recover(m_mailbox);
    QCOMPARE(recovered.failures, QStringList());
    QCOMPARE(recovered.lines.size(), 1);
    QVERIFY2(recovered.lines.first().contains(line.arg(m_inbox)), qPrintable(recovered.lines.first()));
    QTEST(contents(m_inbox), "inbox");
    QVERIFY(!UnpackStaging::HasLeftovers(m_mailbox));
    QCOMPARE(tree(m_mailbox).filter(QStringLiteral(".scompattamento")), QStringList());
}

void tst_UnpackStaging::setAsideFilesWithoutAPlanStay()
{
    // What a host that wrote no plan left: the office's file it had set aside, and no word of where
    // it belongs.
    const QString left = m_mailbox + QStringLiteral("/.scompattamento-20260101-120000-000");
    QVERIFY(writeFile(left + QStringLiteral("/.sostituiti/ordini.txt"), "ordini dell'ufficio"));
    QVERIFY(writeFile(left + QStringLiteral("/clienti.txt"), "dal pacchetto"));
    const UnpackStaging::Recovered recovered = UnpackStaging::Recover(m_mailbox);
    QCOMPARE(recovered.lines, QStringList());
    QCOMPARE(recovered.failures.size(), 1);
    QVERIFY2(recovered.failures.first().contains(left), qPrintable(recovered.failures.first()));
    QCOMPARE(readFile(left + QStringLiteral("/.sostituiti/ordini.txt")), QByteArray("ordini dell'ufficio"));
}

QTEST_GUILESS_MAIN(tst_UnpackStaging)
#include "tst_UnpackStaging.moc"

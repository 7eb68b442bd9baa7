#include "SyncFixture.h"

#include "host/HostContext.h"
#include "sync/DeviceRoots.h"
#include "sync/ManualSync.h"

#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using Options = ManualSync::Options;
Q_DECLARE_METATYPE(ManualSync::ConnectResult)

namespace {

// The statuses in the order they were reported, as "AGENTI:Ok CLIRIC:Pre ...".
struct StatusRecorder
{
    QStringList reported;
    ManualSync::StatusSink sink()
    {
        return [this](SyncItem item, SyncStatus status) {
            reported << QString::fromLatin1(InfoOf(item).name) + u':' + LookOf(status).word;
        };
    }
    QString text() const { return reported.join(u' '); }
};

const QString kAllTablesAbsent = QStringLiteral(
    "AGENTI:Ass CLIENTI:Ass DESTIN:Ass PARTITE:Ass ARTICOLI:Ass LOTTI:Ass LISTINI:Ass SCONTI:Ass "
    "GIACENZE:Ass TABELLE:Ass");

} // namespace

class tst_ManualSync final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dbDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostContext> m_context;
    std::unique_ptr<ManualSync> m_sync;

    QString root() const { return m_dir->path(); }

    bool ConnectAndTransfer(const Options& options, StatusRecorder& recorder)
    {
        if (m_sync->Connect() != ManualSync::ConnectResult::Connected)
            return false;
        bool finished = false;
        m_sync->Transfer(options, recorder.sink(), [&finished] { finished = true; });
        return finished;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dbDir.isValid());
        WriteAgents(m_dbDir.path(), {{QStringLiteral("A01"), QStringLiteral("Mario Rossi")},
                                     {QStringLiteral("B02"), QString()}});
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_context = SyncContext(root(), m_dbDir.path());
        m_sync = std::make_unique<ManualSync>(*m_context);
        m_sync->setRoots([this] {
            return QStringList{root() + QStringLiteral("/dev1"), root() + QStringLiteral("/dev2")};
        });
    }

    void cleanup()
    {
        m_sync.reset();
        m_context.reset();
        m_dir.reset();
    }

    void connect_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<ManualSync::ConnectResult>("result");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("agent");
        using R = ManualSync::ConnectResult;
        QTest::newRow("no marker anywhere")
            << QStringList{QStringLiteral("dev1/InBox/")} << R::NoDevice << QString() << QString();
        QTest::newRow("marker without a line")
            << QStringList{QStringLiteral("dev1/agent.txt=")} << R::UnknownAgent << QString() << QString();
        QTest::newRow("code not in the table") << QStringList{QStringLiteral("dev2/agent.txt=Z99\r\n")}
                                               << R::UnknownAgent << QString() << QString();
        QTest::newRow("code that leaves the mailbox root")
            << QStringList{QStringLiteral("dev1/agent.txt=../A01")} << R::UnknownAgent << QString()
            << QString();
        QTest::newRow("blanks around the code, further lines ignored")
            << QStringList{QStringLiteral("dev1/agent.txt=  A01 \r\nB02\r\n")} << R::Connected
            << QStringLiteral("dev1") << QStringLiteral("A01 - Mario Rossi");
        QTest::newRow("line ended by LF alone")
            << QStringList{QStringLiteral("dev2/agent.txt=B02\nA01")} << R::Connected
            << QStringLiteral("dev2") << QStringLiteral("B02 - ");
        QTest::newRow("marker and code in another letter case")
            << QStringList{QStringLiteral("dev2/AGENT.TXT=a01")} << R::Connected << QStringLiteral("dev2")
            << QStringLiteral("A01 - Mario Rossi");
        QTest::newRow("the earliest root wins")
            << QStringList{QStringLiteral("dev2/agent.txt=B02"), QStringLiteral("dev1/agent.txt=A01")}
            << R::Connected << QStringLiteral("dev1") << QStringLiteral("A01 - Mario Rossi");
        QTest::newRow("a folder named like the marker is no marker")
            << QStringList{QStringLiteral("dev1/agent.txt/"), QStringLiteral("dev2/agent.txt=B02")}
            << R::Connected << QStringLiteral("dev2") << QStringLiteral("B02 - ");
    }
    void connect()
    {
        QFETCH(QStringList, tree);
        QFETCH(ManualSync::ConnectResult, result);
        QFETCH(QString, device);
        QFETCH(QString, agent);
        WriteTree(root(), tree);
        QCOMPARE(m_sync->Connect(), result);
        QCOMPARE(m_sync->IsConnected(), result == ManualSync::ConnectResult::Connected);
        if (device.isEmpty())
            return;
        QCOMPARE(m_sync->DevicePath(), root() + u'/' + device);
        QCOMPARE(m_sync->AgentCode() + QStringLiteral(" - ") + m_sync->AgentName(), agent);
        QCOMPARE(m_sync->AgentPath(), m_context->state().UsersPath + u'/' + m_sync->AgentCode());
    }

    void transfer_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("after");

        const QStringList device{
            QStringLiteral("dev1/agent.txt=A01"),
            QStringLiteral("dev1/InBox/AGENTI.TXT=old agenti"),
            QStringLiteral("dev1/OutBox/CLIENTI.TXT=field clienti"),
            QStringLiteral("dev1/OutBox/DOCUMENTI.TXT=field documenti"),
            QStringLiteral("dev1/Backup/CLIENTI.TXT=earlier clienti"),
        };
        const QStringList mailbox{
            QStringLiteral("users/A01/inbox/INCASSI.TXT=pending incassi"),
            QStringLiteral("users/A01/outbox/AGENTI.TXT=new agenti"),
            QStringLiteral("users/A01/outbox/CLIENTI.TXT=new clienti"),
            QStringLiteral("users/A01/outbox/tarno.db=database"),
            QStringLiteral("users/A01/temp/"),
        };

        QTest::newRow("tables sent, field data received")
            << device + mailbox << false << false
            << QStringLiteral(
                   "AGENTI:Ok CLIENTI:Ok DESTIN:Ass PARTITE:Ass ARTICOLI:Ass LOTTI:Ass LISTINI:Ass "
                   "SCONTI:Ass GIACENZE:Ass TABELLE:Ass CLIRIC:Ok DOCUMENTI:Ok INCASSI:Pre")
            << QStringList{
                   QStringLiteral("dev1/agent.txt=A01"),
                   QStringLiteral("dev1/InBox/AGENTI.TXT=new agenti"),
                   QStringLiteral("dev1/InBox/CLIENTI.TXT=new clienti"),
                   QStringLiteral("dev1/Backup/CLIENTI.TXT=field clienti"),
                   QStringLiteral("dev1/Backup/DOCUMENTI.TXT=field documenti"),
                   QStringLiteral("users/A01/inbox/CLIENTI.TXT=field clienti"),
                   QStringLiteral("users/A01/inbox/DOCUMENTI.TXT=field documenti"),
                   QStringLiteral("users/A01/inbox/INCASSI.TXT=pending incassi"),
                   QStringLiteral("users/A01/outbox/tarno.db=database"),
               };
        QTest::newRow("database instead of the tables")
            << device + mailbox << false << true
            << QStringLiteral("DATABASE:Ok CLIRIC:Ok DOCUMENTI:Ok INCASSI:Pre")
            << QStringList{
                   QStringLiteral("dev1/agent.txt=A01"),
                   QStringLiteral("dev1/InBox/AGENTI.TXT=old agenti"),
                   QStringLiteral("dev1/InBox/tarno.db=database"),
                   QStringLiteral("dev1/Backup/CLIENTI.TXT=field clienti"),
                   QStringLiteral("dev1/Backup/DOCUMENTI.TXT=field documenti"),
                   QStringLiteral("users/A01/inbox/CLIENTI.TXT=field clienti"),
                   QStringLiteral("users/A01/inbox/DOCUMENTI.TXT=field documenti"),
                   QStringLiteral("users/A01/inbox/INCASSI.TXT=pending incassi"),
                   QStringLiteral("users/A01/outbox/AGENTI.TXT=new agenti"),
                   QStringLiteral("users/A01/outbox/CLIENTI.TXT=new clienti"),
               };
        QTest::newRow("backup mode: nothing sent, received again from Backup and left there")
            << device + mailbox << true << false << QStringLiteral("CLIRIC:Ok DOCUMENTI:Ass INCASSI:Pre")
            << QStringList{
                   QStringLiteral("dev1/agent.txt=A01"),
                   QStringLiteral("dev1/InBox/AGENTI.TXT=old agenti"),
                   QStringLiteral("dev1/OutBox/CLIENTI.TXT=field clienti"),
                   QStringLiteral("dev1/OutBox/DOCUMENTI.TXT=field documenti"),
                   QStringLiteral("dev1/Backup/CLIENTI.TXT=earlier clienti"),
                   QStringLiteral("users/A01/inbox/CLIENTI.TXT=earlier clienti"),
                   QStringLiteral("users/A01/inbox/INCASSI.TXT=pending incassi"),
                   QStringLiteral("users/A01/outbox/AGENTI.TXT=new agenti"),
                   QStringLiteral("users/A01/outbox/CLIENTI.TXT=new clienti"),
                   QStringLiteral("users/A01/outbox/tarno.db=database"),
               };
        QTest::newRow("names in other letter cases")
            << QStringList{
                   QStringLiteral("dev1/AGENT.TXT=A01"),
                   QStringLiteral("dev1/inbox/agenti.txt=old agenti"),
                   QStringLiteral("dev1/OUTBOX/Clienti.Txt=field clienti"),
                   QStringLiteral("dev1/backup/"),
                   QStringLiteral("users/a01/InBox/"),
                   QStringLiteral("users/a01/OutBox/AGENTI.txt=new agenti"),
               }
            << false << false
            << QStringLiteral("AGENTI:Ok CLIENTI:Ass DESTIN:Ass PARTITE:Ass ARTICOLI:Ass LOTTI:Ass LISTINI:Ass "
                              "SCONTI:Ass GIACENZE:Ass TABELLE:Ass CLIRIC:Ok DOCUMENTI:Ass INCASSI:Ass")
            << QStringList{
                   QStringLiteral("dev1/AGENT.TXT=A01"),
                   QStringLiteral("dev1/inbox/agenti.txt=new agenti"),
                   QStringLiteral("dev1/backup/CLIENTI.TXT=field clienti"),
                   QStringLiteral("users/a01/InBox/CLIENTI.TXT=field clienti"),
               };
        QTest::newRow("mailbox folders missing")
            << device << false << false
            << kAllTablesAbsent + QStringLiteral(" CLIRIC:Err DOCUMENTI:Err INCASSI:Ass") << device;
        QTest::newRow("no Backup folder on the device: received, but left on the device")
            << QStringList{QStringLiteral("dev1/agent.txt=A01"),
                           QStringLiteral("dev1/OutBox/INCASSI.TXT=field incassi"),
                           QStringLiteral("users/A01/inbox/")}
            << false << false << kAllTablesAbsent + QStringLiteral(" CLIRIC:Ass DOCUMENTI:Ass INCASSI:Err")
            << QStringList{QStringLiteral("dev1/agent.txt=A01"),
                           QStringLiteral("dev1/OutBox/INCASSI.TXT=field incassi"),
                           QStringLiteral("users/A01/inbox/INCASSI.TXT=field incassi")};
    }
    void transfer()
    {
        QFETCH(QStringList, tree);
        QFETCH(bool, backup);
        QFETCH(bool, database);
        QFETCH(QString, statuses);
        QFETCH(QStringList, after);
        WriteTree(root(), tree);
        StatusRecorder recorder;
        QVERIFY(ConnectAndTransfer({backup, database, false}, recorder));
        QCOMPARE(recorder.text(), statuses);
        after.sort();
        QCOMPARE(ReadTree(root()), after);
        QVERIFY(!m_sync->IsConnected()); // a new transfer needs a new connection
    }

    void images_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("deviceImages");
        const QStringList device{QStringLiteral("dev1/agent.txt=A01"),
                                 QStringLiteral("dev1/Images/old.jpg=old"),
                                 QStringLiteral("users/A01/inbox/")};
        QTest::newRow("shared images replace the device's")
            << device + QStringList{QStringLiteral("users/Images/new.jpg=new"),
                                    QStringLiteral("users/Images/b.png=b")}
            << QStringLiteral("IMMAGINI:Ok")
            << QStringList{QStringLiteral("b.png=b"), QStringLiteral("new.jpg=new")};
        QTest::newRow("empty shared folder leaves the device's")
            << device + QStringList{QStringLiteral("users/Images/")} << QStringLiteral("IMMAGINI:Ass")
            << QStringList{QStringLiteral("old.jpg=old")};
        QTest::newRow("device without an images folder gets one")
            << QStringList{QStringLiteral("dev1/agent.txt=A01"), QStringLiteral("users/Images/new.jpg=new")}
            << QStringLiteral("IMMAGINI:Ok") << QStringList{QStringLiteral("new.jpg=new")};
    }
    void images()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, status);
        QFETCH(QStringList, deviceImages);
        WriteTree(root(), tree);
        StatusRecorder recorder;
        QVERIFY(ConnectAndTransfer({false, false, true}, recorder));
        QVERIFY(recorder.reported.contains(status));
        QCOMPARE(recorder.reported.indexOf(status), 10); // after the ten tables, before receiving
        QCOMPARE(ReadTree(root() + QStringLiteral("/dev1/Images")), deviceImages);
    }

    // A copy cut short (here by a file-size limit) must leave nothing half-written behind: a
    // truncated CLIENTI.TXT in the inbox would later be reported "Pre" and imported.
    void failingCopyLeavesNoTruncatedFile()
    {
        const QByteArray big(64 * 1024, 'x');
        WriteTree(root(), {QStringLiteral("dev1/agent.txt=A01"), QStringLiteral("dev1/InBox/"),
                           QStringLiteral("dev1/Backup/"), QStringLiteral("users/A01/inbox/"),
                           QStringLiteral("users/A01/outbox/")});
        for (const QString& path :
             {QStringLiteral("/dev1/OutBox/CLIENTI.TXT"), QStringLiteral("/users/A01/outbox/AGENTI.TXT")}) {
            QDir().mkpath(QFileInfo(root() + path).path());
            QFile file(root() + path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(big);
        }
        const QStringList before = ReadTree(root());

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        StatusRecorder recorder;
        const bool finished = ConnectAndTransfer({}, recorder);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(finished);
        QCOMPARE(recorder.reported.first(), QStringLiteral("AGENTI:Err"));
        QVERIFY(recorder.reported.contains(QStringLiteral("CLIRIC:Err")));
        QCOMPARE(ReadTree(root()), before);
        // The second attempt, without the limit, goes through.
        StatusRecorder again;
        QVERIFY(ConnectAndTransfer({}, again));

        QCOMPARE(again.reported.first(), QStringLiteral("AGENTI:Ok"));
        QVERIFY(again.reported.contains(QStringLiteral("CLIRIC:Ok")));
    }

    void externalProgram_data()
    {
        QTest::addColumn<int>("runFile");
        QTest::addColumn<bool>("runs");
        QTest::newRow("RunFile on") << 1 << true;
        QTest::newRow("RunFile off") << 0 << false;
    }
    void externalProgram()
    {
        QFETCH(int, runFile);
        QFETCH(bool, runs);
        WriteTree(root(), {QStringLiteral("dev1/agent.txt=A01"), QStringLiteral("users/A01/inbox/")});
        HostState& state = m_context->state();
        state.RunFile = runFile;
        state.RunFilePath = QStringLiteral("/opt/office/import --tutto");
        QStringList call;
        bool busyWhileRunning = false;
        std::function<void()> endProgram;
        m_sync->setProgramRunner(
            [&](const QString& program, const QStringList& arguments, std::function<void()> done) {
                call = QStringList{program} + arguments;
                busyWhileRunning = state.Busy;
                endProgram = std::move(done);
            });
        QVERIFY(m_sync->Connect() == ManualSync::ConnectResult::Connected);
        bool finished = false;
        StatusRecorder recorder;
        m_sync->Transfer({}, recorder.sink(), [&finished] { finished = true; });
        QCOMPARE(recorder.reported.size(), 13); // every step ran before the program
        if (!runs) {
            QVERIFY(call.isEmpty());
            QVERIFY(finished);
            return;
        }
        QCOMPARE(call, (QStringList{QStringLiteral("/opt/office/import"), QStringLiteral("--tutto"),
                                    QStringLiteral("A01")}));
        QVERIFY(busyWhileRunning);
        QVERIFY(!finished); // the transfer ends when the program does
        QVERIFY(m_sync->IsTransferring());
        endProgram();
        QVERIFY(finished);
        QVERIFY(!state.Busy);
        QVERIFY(!m_sync->IsTransferring());
    }

    // The program really runs, is given the agent code, and the transfer ends when it does.
    void externalProgramRuns()
    {
        WriteTree(
            root(),
            {QStringLiteral("dev1/agent.txt=A01"), QStringLiteral("users/A01/inbox/"),
             QStringLiteral(
                 "bin/import program=#!/bin/sh\nsleep 0.2\necho \"$1\" > \"$(dirname \"$0\")/ran\"\n")});
        const QString program = root() + QStringLiteral("/bin/import program");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        m_context->state().RunFile = 1;
        m_context->state().RunFilePath = program;
        QVERIFY(m_sync->Connect() == ManualSync::ConnectResult::Connected);
        bool finished = false;
        StatusRecorder recorder;
        m_sync->Transfer({}, recorder.sink(), [&finished] { finished = true; });
        QVERIFY(m_context->state().Busy);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY(!m_context->state().Busy);
        QCOMPARE(ReadTree(root() + QStringLiteral("/bin")),
                 (QStringList{
                     QStringLiteral(
                         "import program=#!/bin/sh\nsleep 0.2\necho \"$1\" > \"$(dirname \"$0\")/ran\"\n"),
                     QStringLiteral("ran=A01\n")}));

        // A program that cannot start ends the transfer as well, with a line in the log.
        m_context->state().RunFilePath = root() + QStringLiteral("/bin/missing");
        QVERIFY(m_sync->Connect() == ManualSync::ConnectResult::Connected);
        finished = false;
        m_sync->Transfer({}, recorder.sink(), [&finished] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY(!m_context->state().Busy);
        QVERIFY(m_context->logLines().last().contains(QStringLiteral("Impossibile avviare")));
    }

    void deviceRootsOrder()
    {
        WriteTree(root(), {
                              QStringLiteral("mnt/stick/"),
                              QStringLiteral("media/usb0/"),
                              QStringLiteral("media/mario/Zeta/"),
                              QStringLiteral("media/mario/alfa/"),
                              QStringLiteral("run/media/mario/CARD/"),
                              QStringLiteral("run/user/1000/gvfs/mtp:host=Phone/Internal shared storage/"),
                              QStringLiteral("run/user/1000/gvfs/mtp:host=Phone/SD card/"),
                          });
        const QString r = root();
        QCOMPARE(
            DeviceRoots(r, QStringLiteral("mario"), QStringLiteral("1000")),
            (QStringList{r + QStringLiteral("/media/mario/alfa"), r + QStringLiteral("/media/mario/Zeta"),
                         r + QStringLiteral("/run/media/mario/CARD"), r + QStringLiteral("/media/usb0"),
                         r + QStringLiteral("/mnt"), r + QStringLiteral("/mnt/stick"),
                         r + QStringLiteral("/run/user/1000/gvfs/mtp:host=Phone"),
                         r + QStringLiteral("/run/user/1000/gvfs/mtp:host=Phone/Internal shared storage"),
                         r + QStringLiteral("/run/user/1000/gvfs/mtp:host=Phone/SD card")}));
        QCOMPARE(DeviceRoots(r + QStringLiteral("/nothing"), QStringLiteral("mario"), QStringLiteral("1000")),
                 QStringList());
    }
};

QTEST_MAIN(tst_ManualSync)
#include "tst_ManualSync.moc"

#include "agents/AgentsDatabase.h"
#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "host/FtpServiceControl.h"
#include "host/HostContext.h"
#include "hostgui/Host.h"
#include "hostgui/frmMain.h"
#include "util/RunAtStartup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QLockFile>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records what the window asks of the FTP service, in order.
class RecordingFtpService final : public FtpServiceControl
{
public:
    QStringList calls;
    void CreateServer() override { calls << QStringLiteral("create"); }
    void mnuStartFTP_Click() override { calls << QStringLiteral("start"); }
    void mnuStopFTP_Click() override { calls << QStringLiteral("stop"); }
};

} // namespace

class tst_frmMain final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_home;
    QString m_program;

    void WriteIni(const QByteArray& general)
    {
        QFile file(m_home + QStringLiteral("/Velmaris.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\r\n" + general);
    }

    static QSettings Placement() { return QSettings(QStringLiteral("Velmaris"), QStringLiteral("Velmaris")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString runtime = m_dir.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
        QApplication::setOrganizationName(QStringLiteral("Velmaris"));
        QApplication::setApplicationName(QStringLiteral("Velmaris"));
    }

    void init()
    {
        m_home = m_dir.path() + QStringLiteral("/home");
        m_program = m_dir.path() + QStringLiteral("/program");
        QDir(m_home).removeRecursively();
        QDir(m_program).removeRecursively();
        QDir().mkpath(m_home);
        QDir().mkpath(m_program);
        qputenv("HOME", QFile::encodeName(m_home));
        qunsetenv("USERPROFILE");
        Placement().clear();
    }

    void startUpMakesTheMailboxRoot_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing there") << QStringList() << QStringList{QStringLiteral("Images")};
        QTest::newRow("root without Images")
            << QStringList{QStringLiteral("agent1")}
            << QStringList{QStringLiteral("Images"), QStringLiteral("agent1")};
        QTest::newRow("Images in other letter case")
            << QStringList{QStringLiteral("images")} << QStringList{QStringLiteral("images")};
    }

    void startUpMakesTheMailboxRoot()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        const QString users = m_home + QStringLiteral("/Mailboxes");
        for (const QString& folder : existing)
            QDir().mkpath(users + u'/' + folder);
        WriteIni("UsersPath=" + users.toUtf8() + "\r\n");
        HostContext context(m_program);
        frmMain window(context);
        RecordingFtpService ftp;
        window.setFtpService(&ftp);
        window.Form_Load();
        QCOMPARE(QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);
        QCOMPARE(ftp.calls, (QStringList{QStringLiteral("create"), QStringLiteral("start")}));
        QVERIFY(context.logLines().isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Velmaris"));
    }

    void defaultMailboxRootIsInTheProgramFolder()
    {
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        QVERIFY(QFileInfo(m_program + QStringLiteral("/Users/Images")).isDir());
    }

    void mailboxRootThatCannotBeMadeRaisesTheAlert()
    {
        WriteIni("UsersPath=" + m_home.toUtf8() + "/missing/Users\r\nSound=1\r\n");
        HostContext context(m_program);
        frmMain window(context);
        RecordingFtpService ftp;
        window.setFtpService(&ftp);
        window.Form_Load(); // the alert plays the chime: nothing may block or fail without a sound device
        QCOMPARE(ftp.calls,
                 (QStringList{QStringLiteral("create"), QStringLiteral("start"), QStringLiteral("stop")}));
        QCOMPARE(context.logLines().size(), 2);
        QVERIFY(context.logLines().first().endsWith(QStringLiteral(": Impossibile creare UsersPath")));
        // The line after the alert names the folder and the setting as the settings window does.
        QVERIFY2(context.logLines().last().contains(
                     m_home + QStringLiteral("/missing/Users (\"Users Path\" in Settings)")),
                 qPrintable(context.logLines().last()));
        QCOMPARE(context.AlertText(), QStringLiteral("Impossibile creare UsersPath"));
        QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/missing")));
    }

    void logonStartFollowsStartup_data()
    {
        QTest::addColumn<QByteArray>("startup");
        QTest::addColumn<bool>("registered");
        QTest::newRow("1 registers") << QByteArray("1") << true;
        QTest::newRow("2 unregisters") << QByteArray("2") << false;
        QTest::newRow("0 unregisters") << QByteArray("0") << false;
    }

    void logonStartFollowsStartup()
    {
        QFETCH(QByteArray, startup);
        QFETCH(bool, registered);
        const QString entry =
            AutostartEntryPath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        SetRunAtStartup(QFileInfo(entry).completeBaseName(), QStringLiteral("/old"),
                        true); // from an earlier run
        WriteIni("Startup=" + startup + "\r\n");
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        QCOMPARE(QFile::exists(entry), registered);
    }

    void minimisedStartWithoutTrayStaysMinimised()
    {
        WriteIni("Minimized=1\r\n");
        HostContext context(m_program);
        frmMain window(context);
        window.setTrayAvailable(false);
        window.Form_Load();
        window.ShowAfterLoad();
        QVERIFY(window.isVisible());
        QVERIFY(window.isMinimized());
        // A hiding into the tray would come in the next turn of the event loop.
        QCoreApplication::processEvents();
        QVERIFY(window.isVisible()); // never hidden for good
    }

    void minimisedStartWithTrayHidesAndTheTrayRestores_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("left click") << QStringLiteral("click");
        QTest::newRow("double click") << QStringLiteral("double");
        QTest::newRow("Restore") << QStringLiteral("menu");
    }

    void minimisedStartWithTrayHidesAndTheTrayRestores()
    {
        QFETCH(QString, how);
        WriteIni("Minimized=1\r\n");
        HostContext context(m_program);
        frmMain window(context);
        window.setTrayAvailable(true);
        window.Form_Load();
        window.ShowAfterLoad();
        QVERIFY(!window.isVisible());
        if (how == u"click")
            emit window.trayIcon().activated(QSystemTrayIcon::Trigger);
        else if (how == u"double")
            emit window.trayIcon().activated(QSystemTrayIcon::DoubleClick);
        else
            window.mPopupSys()->findChild<QAction*>(QStringLiteral("mnuPopRestore"))->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());

        // Minimising again hides it into the tray, also from maximised; it comes back normal.
        window.showMaximized();
        window.showMinimized();
        QTRY_VERIFY(!window.isVisible());
        emit window.trayIcon().activated(QSystemTrayIcon::Trigger);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
    }

    void minimisedStartAskedWithoutTheSetting_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray: hidden") << true;
        QTest::newRow("without a tray: minimised") << false;
    }

    void minimisedStartAskedWithoutTheSetting()
    {
        QFETCH(bool, tray);
        WriteIni("Minimized=0\r\n");
        HostContext context(m_program);
        frmMain window(context);
        window.setTrayAvailable(tray);
        window.setStartMinimized(true);
        window.Form_Load();
        window.ShowAfterLoad();
        QCOMPARE(window.isVisible(), !tray);
        QCOMPARE(window.isMinimized(), true);
        QCOMPARE(context.state().Minimized, 0); // the setting itself is left as it is
    }

    void placementIsRestoredEdgeByEdge()
    {
        {
            QSettings store = Placement();
            store.beginGroup(QStringLiteral("Init"));
            store.setValue(QStringLiteral("WindowTop"), QStringLiteral("40"));
            store.setValue(QStringLiteral("WindowLeft"), QStringLiteral("30"));
            store.setValue(QStringLiteral("WindowHeight"), QStringLiteral("401.5 px"));
        }
        HostContext context(m_program);
        frmMain window(context);
        const int designWidth = window.width();
        window.Form_Load();
        QCOMPARE(window.pos(), QPoint(30, 40));
        QCOMPARE(window.size(), QSize(designWidth, 402)); // no width saved: the design's stays
    }

    void placementIsSavedOnlyInTheNormalState()
    {
        HostContext context(m_program);
        {
            frmMain window(context);
            window.Form_Load();
            window.show();
            window.setGeometry(70, 80, 600, 450);
            window.Form_Unload();
        }
        QSettings store = Placement();
        store.beginGroup(QStringLiteral("Init"));
        const QPoint saved(store.value(QStringLiteral("WindowLeft")).toInt(),
                           store.value(QStringLiteral("WindowTop")).toInt());
        QCOMPARE(store.value(QStringLiteral("WindowWidth")).toString(), QStringLiteral("600"));
        QCOMPARE(store.value(QStringLiteral("WindowHeight")).toString(), QStringLiteral("450"));
        store.endGroup();
        {
            frmMain window(context);
            window.Form_Load();
            window.showMaximized();
            window.Form_Unload();
        }
        {
            frmMain window(context);
            window.setTrayAvailable(false);
            window.Form_Load();
            window.show();
            window.resize(300, 200);
            window.showMinimized();
            window.Form_Unload();
        }
        QSettings after = Placement();
        after.beginGroup(QStringLiteral("Init"));
        QCOMPARE(QPoint(after.value(QStringLiteral("WindowLeft")).toInt(),
                        after.value(QStringLiteral("WindowTop")).toInt()),
                 saved);
        QCOMPARE(after.value(QStringLiteral("WindowWidth")).toString(), QStringLiteral("600"));
        QCOMPARE(after.value(QStringLiteral("WindowHeight")).toString(), QStringLiteral("450"));
    }

    // A hand-edited or foreign store: the window comes up whole on the screen, and what it saves
    // back is where it really was.
    void foreignPlacementComesBackOnTheScreen_data()
    {
        QTest::addColumn<QStringList>("stored"); // WindowLeft, WindowTop, WindowWidth, WindowHeight
        QTest::newRow("beyond 32 bits") << QStringList(4, QStringLiteral("99999999999"));
        QTest::newRow("far negative") << QStringList(4, QStringLiteral("-99999999999"));
        QTest::newRow("exponent") << QStringList(4, QStringLiteral("1e30"));
        QTest::newRow("another machine's big screen") << QStringList{
            QStringLiteral("3000"), QStringLiteral("1500"), QStringLiteral("2400"), QStringLiteral("1400")};
        QTest::newRow("not numbers") << QStringList(4, QStringLiteral("abc"));
    }
    void foreignPlacementComesBackOnTheScreen()
    {
        QFETCH(QStringList, stored);
        const QStringList keys{QStringLiteral("WindowLeft"), QStringLiteral("WindowTop"),
                               QStringLiteral("WindowWidth"), QStringLiteral("WindowHeight")};
        {
            QSettings store = Placement();
            store.beginGroup(QStringLiteral("Init"));
            for (int i = 0; i < keys.size(); ++i)
                store.setValue(keys[i], stored[i]);
        }
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        HostContext context(m_program);
        QRect placed;
        {
            frmMain window(context);
            window.Form_Load();
            window.show();
            placed = QRect(window.pos(), window.size());
            QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                             .arg(placed.x())
                                                             .arg(placed.y())
                                                             .arg(placed.width())
                                                             .arg(placed.height())));
            QVERIFY(placed.width() >= window.minimumSizeHint().width());
            QVERIFY(placed.height() >= window.minimumSizeHint().height());
            window.Form_Unload();
        }
        QSettings store = Placement();
        store.beginGroup(QStringLiteral("Init"));
        QCOMPARE((QStringList{store.value(keys[0]).toString(), store.value(keys[1]).toString(),
                              store.value(keys[2]).toString(), store.value(keys[3]).toString()}),
                 (QStringList{QString::number(placed.x()), QString::number(placed.y()),
                              QString::number(placed.width()), QString::number(placed.height())}));
    }

    void gridAndLogShareTheHeightAboveTheBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("design size") << QSize(760, 560);
        QTest::newRow("grown") << QSize(1000, 901);
        QTest::newRow("smaller than the bar") << QSize(200, 40);
    }

    void gridAndLogShareTheHeightAboveTheBar()
    {
        QFETCH(QSize, size);
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        window.show();
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
        auto* log = window.findChild<QListView*>(QStringLiteral("lstLog"));
        auto* grid = window.findChild<QWidget*>(QStringLiteral("DBGrid1"));
        auto* bar = window.findChild<QWidget*>(QStringLiteral("Data1"));
        QVERIFY(log && grid && bar);
        QWidget* body = window.centralWidget();
        const int d = bar->height();
        QVERIFY(d > 0);
        const int half = std::max(0, (body->height() - d) / 2);
        QCOMPARE(grid->geometry(), QRect(0, 0, body->width(), half));
        QCOMPARE(log->geometry(), QRect(0, half, body->width(), half));
        QCOMPARE(bar->geometry(), QRect(0, std::max(0, body->height() - d), body->width(), d));
    }

    void gridShowsTheAgentsAndItsFlagsButtonOpensTheEditor()
    {
        {
            AgentsDatabase prepared;
            prepared.Open(m_program, true);
            prepared.AddAgent(QStringLiteral("AG01"), QStringLiteral("segreta"), QStringLiteral("Rossi"));
        }
        HostContext context(m_program);
        frmMain window(context);
        window.Form_Load();
        AgentsTableModel* model = window.agentsModel();
        QVERIFY(model);
        QCOMPARE(window.agentsGrid()->model(), model);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0, model->CodeColumn())).toString(), QStringLiteral("AG01"));

        bool editorShown = false;
        QTimer::singleShot(0, this, [&] {
            QWidget* editor = QApplication::activeModalWidget();
            editorShown = editor && editor->inherits("frmFlags");
            if (editor)
                editor->close();
        });
        window.agentsGrid()->PressFlagsButton(0);
        QVERIFY(editorShown);
        QCOMPARE(context.state().FlagsColumn, model->FlagsColumn());
    }

    void logListShowsEveryLine()
    {
        HostContext context(m_program);
        frmMain window(context);
        context.LogLine(QStringLiteral("uno"));
        context.LogLine(QStringLiteral("due"));
        auto* log = window.findChild<QListView*>(QStringLiteral("lstLog"));
        QCOMPARE(log->model()->rowCount(), 2);
        QVERIFY(log->model()->index(1, 0).data().toString().endsWith(QStringLiteral(": due")));
    }

    void menusCarryTheirItems()
    {
        HostContext context(m_program);
        frmMain window(context);
        QCOMPARE(window.mnuCommands()->title(), QStringLiteral("&Comandi"));
        QCOMPARE(window.mnuOptions()->title(), QStringLiteral("&Opzioni"));
        const auto names = [](const QMenu* menu) {
            QStringList found;
            for (const QAction* action : menu->actions())
                found << action->objectName() + u'=' +
                             (action->isSeparator() ? QStringLiteral("-") : action->text());
            return found;
        };
        QCOMPARE(names(window.mnuCommands()),
                 (QStringList{QStringLiteral("mnuSepSinc=-"), QStringLiteral("mnuSepEsci=-"),
                              QStringLiteral("mnuExit=Esci")}));
        QCOMPARE(names(window.mPopupSys()),
                 (QStringList{QStringLiteral("mnuPopRestore=Restore"), QStringLiteral("mnuPopSepFTP=-"),
                              QStringLiteral("mnuPopSepSinc=-"), QStringLiteral("mnuPopSepSet=-"),
                              QStringLiteral("mnuPopSettings=Settings"), QStringLiteral("mnuPopSepEsci=-"),
                              QStringLiteral("mnuPopExit=Esci")}));
        QCOMPARE(names(window.mnuOptions()), QStringList{QStringLiteral("mnuSettings=Settings")});
        QCOMPARE(window.MenuItem(QStringLiteral("mnuPopSepSinc")), window.mPopupSys()->actions().at(2));
    }

    void exitUnloadsTheWindow()
    {
        HostContext context(m_program);
        frmMain window(context);
        RecordingFtpService ftp;
        window.setFtpService(&ftp);
        window.Form_Load();
        window.show();
        window.mPopupSys()->findChild<QAction*>(QStringLiteral("mnuPopExit"))->trigger();
        QVERIFY(!window.isVisible());
        QCOMPARE(ftp.calls.last(), QStringLiteral("stop"));
        QVERIFY(!window.trayIcon().isVisible());
    }

    void secondInstanceEndsBeforeDoingAnything()
    {
        QLockFile running(Host::LockFilePath());
        QVERIFY(running.tryLock(0));
        Host host(m_program);
        // The lock's holder does not answer the request to show its window.
        QCOMPARE(host.Start(), Host::StartResult::NotShown);
        QVERIFY(!host.mainWindow());
        QVERIFY(!QFileInfo::exists(m_program + QStringLiteral("/Users")));
    }
};

QTEST_MAIN(tst_frmMain)
#include "tst_frmMain.moc"

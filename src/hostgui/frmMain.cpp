#include "hostgui/frmMain.h"

#include "agents/AgentsNavigationBar.h"
#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"
#include "agents/MailboxFolders.h"
#include "flags/FlagsEditorLauncher.h"
#include "host/FtpServiceControl.h"
#include "host/Guarded.h"
#include "host/HostContext.h"
#include "hostgui/AppIcon.h"
#include "hostgui/MainWindowBody.h"
#include "hostgui/WindowPlacement.h"
#include "settingsgui/frmSettings.h"
#include "util/CaseInsensitivePath.h"
#include "util/FileSystemUtils.h"
#include "util/RunAtStartup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMenuBar>
#include <QTimer>

namespace {

const QString kTitle = QStringLiteral("Velmaris");

QAction* AddItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* AddSeparator(QMenu* menu, const char* name)
{
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

} // namespace

frmMain::frmMain(HostContext& context, QWidget* parent)
    : QMainWindow(parent), m_context(context), m_lstLog(new QListView), m_grid(new DBGrid1),
      m_body(new MainWindowBody(m_lstLog))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(VelmarisIcon());
    resize(760, 560);

    m_lstLog->setObjectName(QStringLiteral("lstLog"));
    m_lstLog->setModel(&m_context.logModel());
    m_lstLog->setUniformItemSizes(true);
    m_lstLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_body->setGrid(m_grid, new AgentsNavigationBar(m_grid));
    setCentralWidget(m_body);

    CreateMenus();
    ConnectFlagsEditor(
        *m_grid, [this](int column) { m_context.state().FlagsColumn = column; }, kTitle,
        [this](const QString& line) { m_context.LogLine(line); });
    connect(&m_context, &HostContext::alertRaised, this, &frmMain::ShowAlert);
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, &frmMain::trayIcon_activated);
    m_trayWatch.setInterval(TrayWatchIntervalMs);
    connect(&m_trayWatch, &QTimer::timeout, this, &frmMain::trayWatch_Timer);
}

frmMain::~frmMain() = default;

void frmMain::CreateMenus()
{
    // The separators are all in place; the FTP service and the other windows insert their items in
    // front of them (MenuItem()), and an empty group's separators collapse.
    m_mnuCommands = menuBar()->addMenu(QStringLiteral("&Comandi"));
    m_mnuCommands->setObjectName(QStringLiteral("mnuCommands"));
    m_mnuCommands->setSeparatorsCollapsible(true);
    AddSeparator(m_mnuCommands, "mnuSepSinc");
    AddSeparator(m_mnuCommands, "mnuSepEsci");
    connect(AddItem(m_mnuCommands, "mnuExit", QStringLiteral("Esci")), &QAction::triggered, this,
            &QWidget::close);

    m_mnuOptions = menuBar()->addMenu(QStringLiteral("&Opzioni"));
    m_mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    connect(AddItem(m_mnuOptions, "mnuSettings", QStringLiteral("Settings")), &QAction::triggered, this,
            [this] { ShowSettings(true); });

    m_mPopupSys = new QMenu(QStringLiteral("Systray"), this);
    m_mPopupSys->setObjectName(QStringLiteral("mPopupSys"));
    m_mPopupSys->setSeparatorsCollapsible(true);
    connect(AddItem(m_mPopupSys, "mnuPopRestore", QStringLiteral("Restore")), &QAction::triggered, this,
            &frmMain::Restore);
    AddSeparator(m_mPopupSys, "mnuPopSepFTP");
    AddSeparator(m_mPopupSys, "mnuPopSepSinc");
    AddSeparator(m_mPopupSys, "mnuPopSepSet");
    connect(AddItem(m_mPopupSys, "mnuPopSettings", QStringLiteral("Settings")), &QAction::triggered, this,
            [this] { ShowSettings(false); });
    AddSeparator(m_mPopupSys, "mnuPopSepEsci");
    connect(AddItem(m_mPopupSys, "mnuPopExit", QStringLiteral("Esci")), &QAction::triggered, this,
            &QWidget::close);
}

QAction* frmMain::MenuItem(const QString& objectName) const
{
    return findChild<QAction*>(objectName);
}

void frmMain::BindAgentsGrid()
{
    m_data1 = new AgentsTableModel(
        m_context.agents(), [this] { return m_context.state().UsersPath; },
        [this](const QString& line) { m_context.LogLine(line); }, this);
    m_grid->SetAgentsModel(m_data1);
}

frmSettings& frmMain::settingsWindow()
{
    if (!m_frmSettings) {
        m_frmSettings = new frmSettings(m_context, this);
        m_frmSettings->setRebindAgents([this] { RebindAgents(); });
        m_frmSettings->setRestartFtp([this] {
            if (m_ftp) {
                m_ftp->mnuStopFTP_Click();
                m_ftp->mnuStartFTP_Click();
            }
        });
    }
    return *m_frmSettings;
}

void frmMain::ShowSettings(bool modal)
{
    RunGuarded(m_context, modal ? "mnuSettings_Click" : "mnuPopSettings_Click", [&] {
        frmSettings& settings = settingsWindow();
        // Already open (from the other menu): only bring it to the front.
        if (!settings.isVisible()) {
            m_context.LoadMessageUsers();
            settings.Form_Load();
            // Modal from the menu bar, modeless from the tray; no nested event loop either way.
            settings.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
            settings.show();
        }
        settings.raise();
        settings.activateWindow();
    });
}

void frmMain::RebindAgents()
{
    // Opened before the grid lets go of the file in use: a database that cannot be opened throws
    // here and leaves the agents, the grid and the logins as they were.
    m_context.agents().Open(m_context.state().DBPath, false);
    AgentsTableModel* previous = m_data1;
    m_grid->SetAgentsModel(nullptr);
    m_data1 = nullptr;
    delete previous;
    BindAgentsGrid();
}

void frmMain::Form_Load()
{
    setWindowTitle(kTitle);
    m_context.state().Busy = false;

    m_trayIcon.setIcon(windowIcon());
    m_trayIcon.setContextMenu(m_mPopupSys);
    // On X11 the icon is shown whether or not there is a tray yet: it docks when a tray appears (a
    // panel that starts after the host). Elsewhere only a tray there now can take it.
    if (trayAvailable() || QGuiApplication::platformName() == u"xcb")
        m_trayIcon.show();

    WindowPlacement::RestoreWindow(*this);

    m_context.LoadSettings();
    BindAgentsGrid();
    m_context.LoadMessageUsers();

    SetRunAtStartup(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                    QCoreApplication::applicationDirPath(), m_context.state().Startup == 1);

    if (m_context.state().Minimized != 0)
        m_startMinimized = true;
    if (m_startMinimized)
        setWindowState(windowState() | Qt::WindowMinimized);

    if (m_ftp) {
        m_ftp->CreateServer();
        m_ftp->mnuStartFTP_Click();
    }

    try {
        MakeUsersPath();
    } catch (const std::exception&) {
        m_context.TrayAlert(QStringLiteral("Impossibile creare UsersPath"));
        m_context.LogLine(
            QStringLiteral("La cartella dei box agenti %1 (\"Users Path\" in Settings) non si può "
                           "creare: controllare che la cartella sopra di essa esista e sia "
                           "scrivibile, poi riavviare Velmaris")
                .arg(m_context.state().UsersPath));
        if (m_ftp)
            m_ftp->mnuStopFTP_Click();
    }
}

void frmMain::MakeUsersPath()
{
    const QString usersPath = m_context.state().UsersPath;
    // One level only: a missing parent (a drive that is not there) is an error.
    if (!FolderExists(usersPath) && !QDir().mkdir(usersPath))
        throw std::runtime_error("UsersPath");
    const QString images = ResolveCaseInsensitive(usersPath, MailboxFolders::Images);
    if (!images.isEmpty() && FolderExists(usersPath + u'/' + images))
        return;
    if (!QDir().mkdir(usersPath + u'/' + MailboxFolders::Images))
        throw std::runtime_error("Images");
}

void frmMain::ShowAfterLoad()
{
    if (!m_startMinimized)
        show();
    else if (!trayAvailable())
        showMinimized();
    else
        m_hiddenInTray = true; // never shown: it starts in the tray
}

void frmMain::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_trayWatch.stop();
    WindowPlacement::SaveWindow(*this);
    if (m_ftp)
        m_ftp->mnuStopFTP_Click();
    m_trayIcon.hide();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    RunGuarded(m_context, "Form_Unload", [&] { Form_Unload(); });
    event->accept();
    QCoreApplication::quit();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (!isMinimized()) {
        m_trayWatch.stop();
        m_hiddenInTray = false;
        return;
    }
    m_trayWatch.start();
    // Without a tray now, the window stays minimised in the task bar rather than be lost.
    if (!trayAvailable())
        return;
    // Hidden after the state change has settled; the tray icon brings it back.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            HideIntoTray();
    });
}

void frmMain::trayWatch_Timer()
{
    if (!isMinimized() || m_unloaded) {
        m_trayWatch.stop();
        return;
    }
    // A panel that starts later takes the window into its tray; one that ends gives it back to
    // the task bar.
    const bool tray = trayAvailable();
    if (tray && isVisible())
        HideIntoTray();
    else if (!tray && m_hiddenInTray) {
        m_hiddenInTray = false;
        showMinimized();
    }
}

void frmMain::HideIntoTray()
{
    m_hiddenInTray = true;
    hide();
}

bool frmMain::trayAvailable() const
{
    return m_trayAvailableForTest ? *m_trayAvailableForTest : QSystemTrayIcon::isSystemTrayAvailable();
}

void frmMain::Restore()
{
    RunGuarded(m_context, "mnuPopRestore_Click", [&] {
        // The normal state, also for a window that was maximised before it went to the tray.
        setWindowState(Qt::WindowActive);
        show();
        raise();
        activateWindow();
    });
}

void frmMain::trayIcon_activated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens by itself on a right click.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        Restore();
}

void frmMain::ShowAlert(const QString& alertText)
{
    ShowBalloon("TrayAlert", m_alertSound, alertText);
}

void frmMain::ShowLoginBalloon(const QString& text)
{
    ShowBalloon("FtpD_LoginPassword", m_loginSound, text);
}

void frmMain::ShowBalloon(const char* handler, AlertSound& sound, const QString& text)
{
    RunGuarded(m_context, handler, [&] {
        if (m_context.state().Sound != 0)
            sound.Play();
        m_trayIcon.showMessage(kTitle, HostContext::BalloonText(text), QSystemTrayIcon::Information, 15000);
    });
}

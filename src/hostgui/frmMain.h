#pragma once

#include "hostgui/AlertSound.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

class AgentsTableModel;
class DBGrid1;
class frmSettings;
class FtpServiceControl;
class HostContext;
class MainWindowBody;
class QAction;
class QListView;
class QMenu;

// The host's one permanent window: agents grid over the activity log, the menus, the tray icon
// with its balloon alerts. Minimising hides it into the tray when there is one.
class frmMain final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int TrayWatchIntervalMs = 1000;

    explicit frmMain(HostContext& context, QWidget* parent = nullptr);
    ~frmMain() override;

    // The FTP service the start-up, the menus and the shutdown drive; none until it is set.
    void setFtpService(FtpServiceControl* service) { m_ftp = service; }

    // The start-up sequence. Throws what its untrapped steps raise; the caller ends the program.
    void Form_Load();
    // Starts hidden in the tray (or minimised without one) even when the Minimized setting is off;
    // set before Form_Load.
    void setStartMinimized(bool minimized) { m_startMinimized = minimized; }
    // Shows the window as the start-up left it: normal, minimised, or hidden in the tray.
    void ShowAfterLoad();
    // The shutdown sequence; runs once, then the application quits.
    void Form_Unload();

    // Brings the window back from the tray or the task bar, normal and in front.
    void Restore();

    // An accepted login: the chime and the balloon of an alert, without its log line.
    void ShowLoginBalloon(const QString& text);

    // The agents grid and its data source (bound in the start-up, after the settings are read).
    DBGrid1* agentsGrid() const { return m_grid; }
    AgentsTableModel* agentsModel() const { return m_data1; }

    // A menu item or separator by its name ("mnuSepSinc", "mnuPopSepEsci", ...), to insert items in
    // front of it.
    QAction* MenuItem(const QString& objectName) const;
    QMenu* mnuCommands() const { return m_mnuCommands; }
    QMenu* mnuOptions() const { return m_mnuOptions; }
    QMenu* mPopupSys() const { return m_mPopupSys; }
    QSystemTrayIcon& trayIcon() { return m_trayIcon; }

    // The settings editor, created on first use; "Settings" in either menu opens it.
    frmSettings& settingsWindow();

    // Whether minimising hides the window: asked each time, since the desktop's tray may come (a
    // panel that starts after the host) and go. Tests may fix the answer.
    bool trayAvailable() const;
    void setTrayAvailable(bool available) { m_trayAvailableForTest = available; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void MakeUsersPath();
    void ShowAlert(const QString& alertText);
    void ShowBalloon(const char* handler, AlertSound& sound, const QString& text);
    void trayIcon_activated(QSystemTrayIcon::ActivationReason reason);
    void trayWatch_Timer();
    void HideIntoTray();
    void BindAgentsGrid();
    void ShowSettings(bool modal);
    void RebindAgents();

    HostContext& m_context;
    FtpServiceControl* m_ftp = nullptr;
    QListView* m_lstLog;
    DBGrid1* m_grid;
    MainWindowBody* m_body;
    AgentsTableModel* m_data1 = nullptr;
    frmSettings* m_frmSettings = nullptr;
    QMenu* m_mnuCommands = nullptr;
    QMenu* m_mnuOptions = nullptr;
    QMenu* m_mPopupSys = nullptr;
    QSystemTrayIcon m_trayIcon;
    AlertSound m_alertSound;
    AlertSound m_loginSound;
    std::optional<bool> m_trayAvailableForTest;
    // Runs while the window is minimised: keeps it in the tray when there is one, in the task bar
    // when there is none, as the desktop's panel comes and goes.
    QTimer m_trayWatch;
    bool m_hiddenInTray = false;
    bool m_startMinimized = false;
    bool m_unloaded = false;
};

#pragma once

#include "host/AlertSound.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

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
    explicit frmMain(HostContext& context, QWidget* parent = nullptr);
    ~frmMain() override;

    // The FTP service the start-up, the menus and the shutdown drive; none until it is set.
    void setFtpService(FtpServiceControl* service) { m_ftp = service; }

    // The start-up sequence. Throws what its untrapped steps raise; the caller ends the program.
    void Form_Load();
    // Shows the window as the start-up left it: normal, minimised, or hidden in the tray.
    void ShowAfterLoad();
    // The shutdown sequence; runs once, then the application quits.
    void Form_Unload();

    // Brings the window back from the tray or the task bar, normal and in front.
    void Restore();

    // Where the agents grid and its navigation bar go (upper half and bottom strip).
    void setAgentsGrid(QWidget* grid, QWidget* navigationBar);

    QMenu* mnuCommands() const { return m_mnuCommands; }
    QMenu* mnuOptions() const { return m_mnuOptions; }
    QMenu* mPopupSys() const { return m_mPopupSys; }
    QSystemTrayIcon& trayIcon() { return m_trayIcon; }

    // Whether minimising hides the window; false where the desktop has no tray.
    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void RestorePlacement();
    void SavePlacement();
    void MakeUsersPath();
    void ShowAlert(const QString& alertText);
    void trayIcon_activated(QSystemTrayIcon::ActivationReason reason);

    HostContext& m_context;
    FtpServiceControl* m_ftp = nullptr;
    QListView* m_lstLog;
    MainWindowBody* m_body;
    QMenu* m_mnuCommands = nullptr;
    QMenu* m_mnuOptions = nullptr;
    QMenu* m_mPopupSys = nullptr;
    QSystemTrayIcon m_trayIcon;
    AlertSound m_alertSound;
    bool m_trayAvailable;
    bool m_startMinimized = false;
    bool m_unloaded = false;
};

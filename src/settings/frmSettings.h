#pragma once

#include "settings/GeneralSettings.h"

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

class HostContext;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class SecurityTab;

// The settings editor: shows the host state, checks a few boxes as they lose the focus, and on
// Save stores the controls in the host state, writes the keys it edits and the "Messages"
// recipients through SettingsTable, then puts the settings into effect. Cancel leaves everything
// as it was.
class frmSettings final : public QDialog
{
    Q_OBJECT

public:
    // Asks for a file (files = true) or a folder; answers the path, or empty when cancelled.
    using Browse = std::function<QString(QWidget* owner, const QString& title, bool files)>;

    explicit frmSettings(HostContext& context, QWidget* parent = nullptr);

    // Tells the operator something went wrong (a test listens instead).
    using Notify = std::function<void(QWidget* owner, const QString& message)>;

    // What Save needs from the main window: the agents grid bound again to <DBPath>/Users.mdb
    // (throwing ObjectError, with the database in use kept, when the file cannot be opened), and
    // the FTP service stopped and started with the new ports and addresses.
    void setRebindAgents(std::function<void()> rebind) { m_rebindAgents = std::move(rebind); }
    void setRestartFtp(std::function<void()> restart) { m_restartFtp = std::move(restart); }
    // The folder browser (a test answers it in advance).
    void setBrowse(Browse browse) { m_browse = std::move(browse); }
    void setNotify(Notify notify) { m_notify = std::move(notify); }

    // Fills every control from the host state and the recipients; runs at each opening.
    void Form_Load();

    // Writes the configuration file from the controls and stores the values in the host state.
    void SaveSettings();

    void cmdSaveSettings_Click();
    void cmdCancelSettings_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGeneralTab(QTabWidget* tabs);
    void BuildMessagesTab(QTabWidget* tabs);
    void BuildFtpClientTab(QTabWidget* tabs);
    void btnRunFilePath_Click();
    void btnUsersPath_Click();
    void btnDBPath_Click();
    void cmdAdd_Click();
    void cmdRemove_Click();
    void CreateAgentBoxes();
    // The controls of the tab "Generale" and the fields they edit.
    std::vector<std::pair<QCheckBox*, int GeneralSettings::*>> FlagControls() const;
    std::vector<std::pair<QLineEdit*, QString GeneralSettings::*>> TextControls() const;

    HostContext& m_context;
    std::function<void()> m_rebindAgents;
    std::function<void()> m_restartFtp;
    Browse m_browse;
    Notify m_notify;

    QCheckBox* m_chkStartup;
    QCheckBox* m_chkMinimized;
    QCheckBox* m_chkSound;
    QCheckBox* m_chkFileLog;
    QCheckBox* m_chkRunFile;
    QLineEdit* m_txtRunFilePath;
    QCheckBox* m_chkInBox;
    QCheckBox* m_chkLckUser;
    QCheckBox* m_chkSendFlags;
    QCheckBox* m_chkExpSinc;
    QLineEdit* m_txtFtpPort;
    QLineEdit* m_txtFtpMinDataPort;
    QLineEdit* m_txtFtpMaxDataPort;
    QLineEdit* m_txtLanIP;
    QLineEdit* m_txtWanIP;
    QLineEdit* m_txtUsersPath;
    QLineEdit* m_txtDBPath;
    QCheckBox* m_chkBoxAge;
    QLineEdit* m_txtAdd = nullptr;
    QListWidget* m_lstAdd = nullptr;
    SecurityTab* m_security = nullptr;

    // What each box held when it last got the focus.
    int m_savedFtpPort = 0;
    QString m_savedUsersPath;
    QString m_savedDBPath;
};

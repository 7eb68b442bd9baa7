#pragma once

#include "host/HostContext.h"
#include "hostgui/InstanceChannel.h"

#include <QLockFile>
#include <QObject>

#include <memory>

class FtpService;
class frmMain;

// The composition root: one HostContext, the main window and the services, started and stopped
// in the host's fixed order.
class Host final : public QObject
{
    Q_OBJECT

public:
    enum class StartResult
    {
        Running,        // the event loop may run
        AlreadyRunning, // another instance holds the lock and has shown its window: exit code 0
        NotShown,       // another instance runs but showed no window, as said on standard error
        Failed          // the failure has been shown; end with a non-zero exit code
    };

    // An empty `programFolder` means DefaultProgramFolder().
    explicit Host(const QString& programFolder = {}, QObject* parent = nullptr);
    ~Host() override;

    // `minimized`: start hidden in the tray whatever the Minimized setting says (--minimized).
    StartResult Start(bool minimized = false);
    // No window for anyone to see (--headless): the log goes to standard error too, and to the
    // log file unless the settings turn it off. Set before Start.
    void setHeadless(bool headless);

    HostContext& context() { return m_context; }
    frmMain* mainWindow() const { return m_main.get(); }
    FtpService* ftpService() const { return m_ftp.get(); }
    const QString& failureText() const { return m_failureText; }

    // The lock that keeps a second instance from starting, in the user's runtime folder.
    static QString LockFilePath();

private:
    void ReportFailure(const QString& text);
    StartResult ShowRunningInstance() const;
    InstanceChannel::Answer ShowWindow();
    void ListenForSecondStarts();

    void ConnectFtpService();

    HostContext m_context;
    QLockFile m_instanceLock;
    // Declared before the window: the window's shutdown still stops the service.
    std::unique_ptr<FtpService> m_ftp;
    std::unique_ptr<frmMain> m_main;
    QString m_failureText;
    bool m_headless = false;
};

#pragma once

#include "sync/SyncItem.h"
#include "sync/SyncStatus.h"

#include <QString>
#include <QStringList>

#include <functional>

class HostContext;

// The manual synchronisation with a handheld whose storage is mounted on this machine: finds the
// device by its marker file "agent.txt", checks the agent, then sends the office's tables (or the
// device database) and the shared images to the device and fetches the device's customers,
// documents and payments into the agent's inbox. Every copy goes through a temporary name, so a
// failing copy never leaves a truncated file behind. Device and mailbox names are matched
// without regard to letter case. Runs on the UI thread.
class ManualSync final
{
public:
    using RootsProvider = std::function<QStringList()>;
    using StatusSink = std::function<void(SyncItem item, SyncStatus status)>;
    // Runs the external program with the arguments and calls done once it has ended (or could
    // not start). The default waits for it as the upload path does, events running meanwhile.
    using ProgramRunner =
        std::function<void(const QString& program, const QStringList& arguments, std::function<void()> done)>;

    static inline const QString MarkerFile = QStringLiteral("agent.txt");

    enum class ConnectResult
    {
        NoDevice,     // no root holds the marker file
        UnknownAgent, // the marker names no agent of the table (or holds no code)
        Connected
    };

    struct Options
    {
        bool backup = false;   // send nothing; receive again from the device's "Backup" folder
        bool database = false; // send the device database instead of the ten tables
        bool images = false;   // replace the device's images with the shared ones
    };

    explicit ManualSync(HostContext& context);

    // Seams: the candidate roots (default DefaultDeviceRoots), the external program runner
    // (default ShellAndWait).
    void setRoots(RootsProvider roots) { m_roots = std::move(roots); }
    void setProgramRunner(ProgramRunner runner) { m_runner = std::move(runner); }

    // The first candidate root holding the marker file, or empty.
    QString FindDeviceDrive() const;
    ConnectResult Connect();
    void Disconnect();

    const QString& DevicePath() const { return m_devicePath; }
    const QString& AgentPath() const { return m_agentPath; }
    const QString& AgentCode() const { return m_agentCode; }
    const QString& AgentName() const { return m_agentName; }
    bool IsConnected() const { return !m_agentCode.isEmpty(); }
    bool IsTransferring() const { return m_transferring; }

    // Sends, fetches and then runs the external program (when RunFile is on), reporting each
    // item's status as soon as it is known; finished runs when all is done (after the program
    // has ended). The connection is used up: a new transfer needs a new Connect.
    void Transfer(const Options& options, const StatusSink& status, std::function<void()> finished);

private:
    SyncStatus SendFile(const QString& fileName);
    SyncStatus SendImages();
    SyncStatus ReceiveFile(const QString& fileName, const QString& receiveFolder, bool backup);
    // Both log what failed, since the status word alone does not say why.
    bool Copy(const QString& from, const QString& to);
    bool Remove(const QString& path);
    bool Move(const QString& from, const QString& to);
    void RunExternalProgram(std::function<void()> finished);

    HostContext& m_context;
    RootsProvider m_roots;
    ProgramRunner m_runner;
    QString m_devicePath;
    QString m_agentPath;
    QString m_agentCode;
    QString m_agentName;
    bool m_transferring = false;
};

#include "sync/ManualSync.h"

#include "agents/AgentCode.h"
#include "agents/MailboxFolders.h"
#include "ftp/ProgramCommandLine.h"
#include "ftp/ShellAndWait.h"
#include "host/HostContext.h"
#include "sync/DeviceRoots.h"
#include "util/CaseInsensitivePath.h"
#include "util/FileSystemUtils.h"
#include "util/ObjectError.h"

#include <QFile>

namespace {

const QString kInBox = QStringLiteral("InBox");
const QString kOutBox = QStringLiteral("OutBox");
const QString kBackup = QStringLiteral("Backup");
const QString kDeviceImages = QStringLiteral("Images");

// The marker's first line (ended by CR, LF or CR LF), blanks around it removed. A marker is a few
// bytes; a larger file is read only as far as a first line can reasonably go.
QString ReadAgentCode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = file.read(4096);
    for (const char terminator : {'\r', '\n'}) {
        const qsizetype end = head.indexOf(terminator);
        if (end >= 0)
            head.truncate(end);
    }
    return QString::fromUtf8(head).trimmed();
}

} // namespace

ManualSync::ManualSync(HostContext& context)
    : m_context(context), m_roots(&DefaultDeviceRoots),
      m_runner([&context](const QString& program, const QStringList& arguments, std::function<void()> done) {
          auto request = std::make_shared<ShellRequest>();
          request->Program = program;
          request->Arguments = arguments;
          ShellAndWait(request, &context,
                       [&context, program, done = std::move(done)](const QString& startError) {
                           if (!startError.isEmpty())
                               context.LogLine(QStringLiteral("Impossibile avviare ") + program +
                                               QStringLiteral(": ") + startError);
                           done();
                       });
      })
{
}

QString ManualSync::FindDeviceDrive() const
{
    for (const QString& root : m_roots()) {
        // An unreadable root counts as one without the marker.
        if (FileExists(ResolveBelow(root, {MarkerFile})))
            return root;
    }
    return {};
}

ManualSync::ConnectResult ManualSync::Connect()
{
    Disconnect();
    const QString device = FindDeviceDrive();
    if (device.isEmpty())
        return ConnectResult::NoDevice;
    const QString code = ReadAgentCode(ResolveBelow(device, {MarkerFile}));
    // The code names a folder under UsersPath: one that could step out of it is no agent's.
    if (code.isEmpty() || !AgentCodeProblem(code).isEmpty())
        return ConnectResult::UnknownAgent;
    const std::optional<AgentRecord> agent = m_context.agents().FindAgent(code);
    if (!agent || !AgentCodeProblem(agent->Agente).isEmpty())
        return ConnectResult::UnknownAgent;
    m_devicePath = device;
    m_agentCode = agent->Agente;
    m_agentName = agent->Nome;
    m_agentPath = MailboxFolders(m_context.state().UsersPath).AgentFolder(m_agentCode);
    return ConnectResult::Connected;
}

void ManualSync::Disconnect()
{
    m_devicePath.clear();
    m_agentPath.clear();
    m_agentCode.clear();
    m_agentName.clear();
}

void ManualSync::Transfer(const Options& options, const StatusSink& status, std::function<void()> finished)
{
    if (!IsConnected() || m_transferring)
        return;
    m_transferring = true;
    if (options.database) {
        status(SyncItem::DATABASE, SendFile(QString::fromLatin1(InfoOf(SyncItem::DATABASE).fileName)));
    } else if (!options.backup) {
        for (SyncItem item : kSentTables)
            status(item, SendFile(QString::fromLatin1(InfoOf(item).fileName)));
    }
    if (options.images)
        status(SyncItem::IMMAGINI, SendImages());
    const QString receiveFolder = options.backup ? kBackup : kOutBox;
    for (SyncItem item : kReceivedItems)
        status(item, ReceiveFile(QString::fromLatin1(InfoOf(item).fileName), receiveFolder, options.backup));

    RunExternalProgram([this, finished = std::move(finished)] {
        Disconnect();
        m_transferring = false;
        if (finished)
            finished();
    });
}

SyncStatus ManualSync::SendFile(const QString& fileName)
{
    const QString hostFile = ResolveBelow(m_agentPath, {kOutBox, fileName});
    if (!FileExists(hostFile))
        return SyncStatus::Ass;
    const QString deviceFile = ResolveBelow(m_devicePath, {kInBox, fileName});
    return Move(hostFile, deviceFile) ? SyncStatus::Ok : SyncStatus::Err;
}

SyncStatus ManualSync::SendImages()
{
    QString hostImages = ResolveBelow(m_context.state().UsersPath, {MailboxFolders::Images});
    if (!FolderExists(hostImages) || FolderIsEmpty(hostImages))
        return SyncStatus::Ass;
    QString deviceImages = ResolveBelow(m_devicePath, {kDeviceImages});
    try {
        if (FolderExists(deviceImages) && !FolderIsEmpty(deviceImages))
            EmptyFolder(deviceImages, QStringLiteral("*.*"));
    } catch (const ObjectError& e) {
        m_context.LogLine(QStringLiteral("Sincronizza: %1").arg(e.description()));
        return SyncStatus::Err;
    }
    const bool copied = Copy_Files_Folder(hostImages, deviceImages, [this](const QString& text) {
        m_context.LogLine(QStringLiteral("Sincronizza: %1")
                              .arg(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" - "))));
    });
    return copied ? SyncStatus::Ok : SyncStatus::Err;
}

SyncStatus ManualSync::ReceiveFile(const QString& fileName, const QString& receiveFolder, bool backup)
{
    const QString hostFile = ResolveBelow(m_agentPath, {kInBox, fileName});
    if (FileExists(hostFile))
        return SyncStatus::Pre;
    const QString deviceFile = ResolveBelow(m_devicePath, {receiveFolder, fileName});
    if (!FileExists(deviceFile))
        return SyncStatus::Ass;
    if (!Copy(deviceFile, hostFile))
        return SyncStatus::Err;
    if (backup)
        return SyncStatus::Ok;
    const QString deviceBackupFile = ResolveBelow(m_devicePath, {kBackup, fileName});
    return Move(deviceFile, deviceBackupFile) ? SyncStatus::Ok : SyncStatus::Err;
}

bool ManualSync::Copy(const QString& from, const QString& to)
{
    QString error;
    if (SafeCopy(from, to, error))
        return true;
    m_context.LogLine(QStringLiteral("Sincronizza: copia di %1 su %2 non riuscita: %3").arg(from, to, error));
    return false;
}

bool ManualSync::Move(const QString& from, const QString& to)
{
    // Copied first, removed only once the copy is complete: a failure leaves the file where it was.
    return Copy(from, to) && Remove(from);
}

bool ManualSync::Remove(const QString& path)
{
    if (QFile::remove(path))
        return true;
    m_context.LogLine(QStringLiteral("Sincronizza: impossibile eliminare %1").arg(path));
    return false;
}

void ManualSync::RunExternalProgram(std::function<void()> finished)
{
    HostState& state = m_context.state();
    if (state.RunFile == 0) {
        finished();
        return;
    }
    state.Busy = true;
    const ProgramCommandLine command = ProgramCommandLine::Parse(state.RunFilePath);
    m_runner(command.program, command.arguments + QStringList{m_agentCode},
             [&state, finished = std::move(finished)] {
                 state.Busy = false;
                 finished();
             });
}

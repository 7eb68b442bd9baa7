#include "TransferHandler.h"

#include "BusyHolder.h"
#include "ConnectionsMonitor.h"
#include "DataPacket.h"
#include "FtpGuard.h"
#include "ImagesPacket.h"
#include "MailboxQueues.h"
#include "NotifyRecipients.h"
#include "OutboxPacket.h"
#include "PacketCache.h"
#include "ProgramCommandLine.h"
#include "ReceivingMarks.h"
#include "RemoveFile.h"
#include "ResponseHandler.h"
#include "SessionNotes.h"
#include "ShellAndWait.h"
#include "TransferName.h"

#include "agents/MailboxFolders.h"
#include "ftpd/Deferral.h"
#include "ftpd/FtpUser.h"
#include "host/HostContext.h"
#include "util/CaseInsensitivePath.h"
#include "util/FileSystemUtils.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// What temp holds under the upload's name (an earlier upload that broke off) is replaced by it,
// as when the upload was written over that file: it goes, unless another connection is
// receiving into it.
void RemoveEarlierUpload(const QString& temp, const QString& name, const QString& received,
                         const std::function<QString(const QString&)>& receivingName)
{
    const QString earlier = JoinCaseInsensitive(temp, name);
    if (earlier != received && QFileInfo(earlier).isFile() && receivingName(earlier).isEmpty())
        QFile::remove(earlier);
}

} // namespace

void TransferHandler::FtpD_TransferComplete(ftpd::FtpUser& user, bool successful)
{
    // Held until the upload has been handled; any other end releases it on return.
    std::shared_ptr<void> receiving = m_parts.receiving.TakeReceiving(&user);
    // Transfers come only after the login was accepted, which noted it.
    const std::optional<AgentLogin> login = m_parts.notes.Login(&user);
    if (!login)
        return;
    const QString filePath = user.FilePath();
    if (filePath.compare(u"/LOCK.LCK", Qt::CaseInsensitive) == 0)
        return LockTransfer(user, *login);
    const int lastCommand = user.LastCommand();
    if (lastCommand != ftpd::FtpUser::CommandDownload && lastCommand != ftpd::FtpUser::CommandUpload)
        return;

    const QString name = TransferName(filePath);
    const QString& code = login->code;
    if (!successful) {
        // Nothing changes for it, but the operator sees why the device did not get or give it.
        const QString shown = name.isEmpty() ? filePath : name;
        if (lastCommand == ftpd::FtpUser::CommandDownload &&
            name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) == 0) {
            const std::optional<OutboxPacket::Delivery> delivery = m_parts.notes.TakeDelivery(&user);
            if (delivery && delivery->content)
                m_parts.packets.NoteInterrupted(login->mailbox.temp, delivery->content);
        }
        // What arrived stays for a device that resumes, unless it takes the room the disk lacks.
        if (lastCommand == ftpd::FtpUser::CommandUpload && !user.ReceivedFile().isEmpty() &&
            DataPacket::BelowReserve(QFileInfo(user.ReceivedFile()).path()))
            QFile::remove(user.ReceivedFile());
        m_parts.context.LogLine(lastCommand == ftpd::FtpUser::CommandDownload
                                    ? QStringLiteral("Invio ") + shown + QStringLiteral(" a ") + code +
                                          QStringLiteral(" interrotto")
                                    : QStringLiteral("Ricezione ") + shown + QStringLiteral(" da ") + code +
                                          QStringLiteral(" interrotta"));
        return;
    }
    const QString verb = lastCommand == ftpd::FtpUser::CommandDownload ? QStringLiteral("Inviato ")
                                                                       : QStringLiteral("Ricevuto ");
    const QString preposition =
        lastCommand == ftpd::FtpUser::CommandDownload ? QStringLiteral(" a ") : QStringLiteral(" da ");
    m_parts.context.LogLine(verb + (name.isEmpty() ? filePath : name) + preposition + code);
    if (name.isEmpty())
        return Alert(*login,
                     QStringLiteral("il trasferimento ") + filePath + QStringLiteral(" non è in /Temp/"));
    if (lastCommand == ftpd::FtpUser::CommandDownload)
        Download(user, *login, name);
    else
        Upload(user, *login, name, std::move(receiving));
}

void TransferHandler::LockTransfer(ftpd::FtpUser& user, const AgentLogin& login)
{
    HostContext& context = m_parts.context;
    HostState& state = context.state();
    if (state.RunFile == 0)
        return;
    state.Busy = true;
    m_parts.busy.SetHolder(nullptr); // Busy now lasts as long as the office program
    m_parts.busy.LockWorkStarted();

    const QString lockFile = JoinCaseInsensitive(user.HomeDir(), MailboxFolders::LockFile);
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();

    // The login name goes as an argument of its own: nothing a device sends becomes part of the
    // configured command line.
    const ProgramCommandLine command = ProgramCommandLine::Parse(state.RunFilePath);
    auto request = std::make_shared<ShellRequest>();
    request->Program = command.program;
    request->Arguments = command.arguments + QStringList{login.name};
    ShellAndWait(request, &m_parts.queues,
                 [this, reply, request, login, lockFile](const QString& startError) {
                     // Called from a timer: nothing may escape into the event loop.
                     const bool started = RunFtpGuarded(FtpLog(m_parts.context), [&] {
                         if (!startError.isEmpty())
                             m_parts.context.LogLine(QStringLiteral("Impossibile avviare ") +
                                                     request->Program + QStringLiteral(": ") + startError);
                         m_parts.queues.Run(
                             login.mailbox.mailbox,
                             [paths = login.mailbox, lockFile, log = m_parts.queues.WorkerLog()] {
                                 OutboxPacket::Manifest manifest = OutboxPacket::Rebuild(paths, log);
                                 RemoveFile(lockFile);
                                 return manifest;
                             },
                             [this, reply, login](const JobOutcome<OutboxPacket::Manifest>& rebuilt) {
                                 m_parts.busy.LockWorkEnded();
                                 if (!rebuilt.error.isEmpty()) {
                                     Alert(login, rebuilt.error);
                                 } else {
                                     m_parts.packets.RememberPacket(login.mailbox.temp, rebuilt.value);
                                     m_parts.context.state().Busy = false;
                                 }
                                 reply->Resume();
                             });
                     });
                     if (!started) {
                         m_parts.busy.LockWorkEnded();
                         reply->Resume();
                     }
                 });
}

void TransferHandler::Download(ftpd::FtpUser& user, const AgentLogin& login, const QString& name)
{
    const MailboxPaths& paths = login.mailbox;
    const bool outboxPacket = name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) == 0;
    // A packet whose start was not seen is not known either: nothing is cleared for it.
    const OutboxPacket::Delivery delivery =
        outboxPacket ? m_parts.notes.TakeDelivery(&user).value_or(OutboxPacket::Delivery{})
                     : OutboxPacket::Delivery{};
    if (outboxPacket) {
        const std::shared_ptr<const OutboxPacket::Manifest> interrupted =
            m_parts.packets.TakeInterrupted(paths.temp);
        // A download resumed on a packet built anew from other files gave the device a spliced,
        // broken packet: what it held stays for the next one.
        if (delivery.resumed &&
            (!delivery.content || !interrupted || interrupted->files != delivery.content->files)) {
            m_parts.context.LogLine(
                QStringLiteral("pktPC.zip ripreso da ") + login.code +
                QStringLiteral(" su un pacchetto diverso da quello interrotto: OutBox lasciato intatto"));
            return;
        }
    }
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();
    m_parts.queues.Run(
        paths.mailbox,
        [paths, name, outboxPacket, delivery] {
            if (outboxPacket)
                return OutboxPacket::ClearDelivered(paths, delivery);
            RemoveFile(JoinCaseInsensitive(paths.temp, name));
            return OutboxPacket::Cleared::Packet;
        },
        [this, reply, login, outboxPacket, delivery](const JobOutcome<OutboxPacket::Cleared>& done) {
            HostContext& context = m_parts.context;
            const QString& code = login.code;
            if (!done.error.isEmpty()) {
                Alert(login, done.error);
            } else if (outboxPacket) {
                m_parts.packets.ForgetPacket(login.mailbox.temp, delivery.content);
                if (done.value == OutboxPacket::Cleared::PacketReplaced)
                    context.LogLine(QStringLiteral("pktPC.zip rifatto durante l'invio a ") + code +
                                    QStringLiteral(": il nuovo pacchetto resta in Temp"));
                else if (done.value == OutboxPacket::Cleared::Nothing)
                    context.LogLine(QStringLiteral("pktPC.zip inviato a ") + code +
                                    QStringLiteral(" non riconosciuto: OutBox lasciato intatto"));
            }
            reply->Resume();
        });
}

void TransferHandler::Upload(ftpd::FtpUser& user, const AgentLogin& login, const QString& name,
                             std::shared_ptr<void> receiving)
{
    HostContext& context = m_parts.context;
    HostState& state = context.state();
    const MailboxPaths& paths = login.mailbox;
    context.LogLine(QStringLiteral("Scompattamento ") + name);
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();

    // The file of this upload alone: another connection of the agent may be receiving one of the
    // same name, and a later one may complete before this one is unpacked.
    const QString received = user.ReceivedFile();
    const auto receivingName = [marks = &m_parts.receiving](const QString& path) {
        return marks->ReceivingName(path);
    };
    const bool imageList =
        name.compare(QLatin1String(ImagesPacket::ListPacketName), Qt::CaseInsensitive) == 0 &&
        FileExists(received);
    if (imageList) {
        m_parts.queues.Run(
            paths.mailbox,
            [paths, name, received, receivingName, log = m_parts.queues.WorkerLog()] {
                RemoveEarlierUpload(paths.temp, name, received, receivingName);
                ImagesPacket::BuildFromList(paths, log, received);
                return true;
            },
            [this, reply, login, receiving](const JobOutcome<bool>& done) {
                if (!done.error.isEmpty())
                    Alert(login, done.error);
                reply->Resume();
            });
        return;
    }

    const bool outLogin = login.suffix == AgentLogin::Suffix::Out;
    const bool expSinc = state.ExpSinc != 0;
    const QString target = outLogin ? paths.outbox : paths.inbox;
    m_parts.queues.Run(
        paths.mailbox,
        [paths, name, target, expSinc, received, receivingName] {
            RemoveEarlierUpload(paths.temp, name, received, receivingName);
            return DataPacket::Receive(paths, name, target, expSinc, received);
        },
        [this, reply, login, name, outLogin, expSinc,
         receiving](const JobOutcome<DataPacket::Result>& received) {
            HostContext& context = m_parts.context;
            const QString& code = login.code;
            using Outcome = DataPacket::Result::Outcome;
            for (const QString& note : received.value.notes)
                context.LogLine(note);
            if (!received.error.isEmpty() || received.value.outcome == Outcome::Refused) {
                // Neither in the inbox nor kept for certain: the device must keep its data.
                if (ftpd::FtpUser* session = reply->User())
                    m_parts.notes.RefuseConfirmation(session,
                                                     received.error.isEmpty() && received.value.noRoom);
                context.LogLine(QStringLiteral("Ricezione ") + name + QStringLiteral(" da ") + code +
                                QStringLiteral(" non confermata: il dispositivo conserva i dati"));
                Alert(login, received.error.isEmpty() ? received.value.reason : received.error);
            } else if (received.value.outcome == Outcome::Kept) {
                context.LogLine(QStringLiteral("Pacchetto ") + name +
                                QStringLiteral(" non estraibile, conservato in ") + received.value.keptAs);
                m_connections.NoteOutcome(code, AgentHistory::Outcome::Recupero);
                Alert(login, received.value.reason);
            }
            // Past the point of no return: told to the operator, never to the device as a refusal.
            for (const QString& fault : received.value.lateFaults)
                Alert(login, fault);
            if (received.error.isEmpty() && received.value.outcome == Outcome::Unpacked) {
                if (expSinc) {
                    // A device gone while its packet was unpacked will not fetch the lock file.
                    if (ftpd::FtpUser* session = reply->User()) {
                        context.state().Busy = true;
                        m_parts.busy.SetHolder(session);
                    } else {
                        context.LogLine(ResponseHandler::BusyReleasedLine(code));
                    }
                }
                if (!outLogin) {
                    try {
                        context.LoadMessageUsers();
                        NotifyRecipients(context.messageRecipients(),
                                         QStringLiteral("Ricevuto ") + name + QStringLiteral(" da ") + code);
                    } catch (const std::exception& e) {
                        Alert(login, QString::fromUtf8(e.what()));
                    }
                }
            }
            reply->Resume();
        });
}

void TransferHandler::Alert(const AgentLogin& login, const QString& reason)
{
    HostContext& context = m_parts.context;
    context.LogLine(QStringLiteral("Errore ") + login.name + QStringLiteral(": ") + reason);
    m_connections.NoteOutcome(login.code, AgentHistory::Outcome::Errore);
    context.TrayAlert(login.name + QStringLiteral(": Sincronizzazione errata"));
}

#include "TransferHandler.h"

#include "DataPacket.h"
#include "FtpWork.h"
#include "ImagesPacket.h"
#include "LoginName.h"
#include "NotifyRecipients.h"
#include "OutboxPacket.h"
#include "ProgramCommandLine.h"
#include "RemoveFile.h"
#include "ResponseHandler.h"
#include "SessionMailbox.h"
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
    std::shared_ptr<void> receiving = m_work.TakeReceiving(&user);
    const QString filePath = user.FilePath();
    if (filePath.compare(u"/LOCK.LCK", Qt::CaseInsensitive) == 0)
        return LockTransfer(user);
    const int lastCommand = user.LastCommand();
    if (lastCommand != ftpd::FtpUser::CommandDownload && lastCommand != ftpd::FtpUser::CommandUpload)
        return;

    const QString name = TransferName(filePath);
    const QString code = LoginName::AgentCode(user.LoginName());
    if (!successful) {
        // Nothing changes for it, but the operator sees why the device did not get or give it.
        const QString shown = name.isEmpty() ? filePath : name;
        if (lastCommand == ftpd::FtpUser::CommandDownload &&
            name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) == 0) {
            const std::optional<OutboxPacket::Delivery> delivery = m_work.TakeDelivery(&user);
            if (delivery && delivery->content)
                m_work.NoteInterrupted(
                    SessionMailbox(m_work.context().state().UsersPath, user.HomeDir(), user.LoginName()).temp,
                    delivery->content);
        }
        // What arrived stays for a device that resumes, unless it takes the room the disk lacks.
        if (lastCommand == ftpd::FtpUser::CommandUpload && !user.ReceivedFile().isEmpty() &&
            DataPacket::BelowReserve(QFileInfo(user.ReceivedFile()).path()))
            QFile::remove(user.ReceivedFile());
        m_work.context().LogLine(lastCommand == ftpd::FtpUser::CommandDownload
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
    m_work.context().LogLine(verb + (name.isEmpty() ? filePath : name) + preposition + code);
    if (name.isEmpty())
        return Alert(user.LoginName(),
                     QStringLiteral("il trasferimento ") + filePath + QStringLiteral(" non è in /Temp/"));
    if (lastCommand == ftpd::FtpUser::CommandDownload)
        Download(user, name);
    else
        Upload(user, name, std::move(receiving));
}

void TransferHandler::LockTransfer(ftpd::FtpUser& user)
{
    HostContext& context = m_work.context();
    HostState& state = context.state();
    if (state.RunFile == 0)
        return;
    state.Busy = true;
    m_work.SetBusyHolder(nullptr); // Busy now lasts as long as the office program
    m_work.LockWorkStarted();

    const QString loginName = user.LoginName();
    const MailboxPaths paths = SessionMailbox(state.UsersPath, user.HomeDir(), loginName);
    const QString lockFile = JoinCaseInsensitive(user.HomeDir(), MailboxFolders::LockFile);
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();

    // The login name goes as an argument of its own: nothing a device sends becomes part of the
    // configured command line.
    const ProgramCommandLine command = ProgramCommandLine::Parse(state.RunFilePath);
    auto request = std::make_shared<ShellRequest>();
    request->Program = command.program;
    request->Arguments = command.arguments + QStringList{loginName};
    ShellAndWait(
        request, &m_work, [this, reply, request, paths, lockFile, loginName](const QString& startError) {
            // Called from a timer: nothing may escape into the event loop.
            try {
                if (!startError.isEmpty())
                    m_work.context().LogLine(QStringLiteral("Impossibile avviare ") + request->Program +
                                             QStringLiteral(": ") + startError);
                m_work.Run(
                    paths.mailbox,
                    [paths, lockFile, log = m_work.WorkerLog()] {
                        OutboxPacket::Manifest manifest = OutboxPacket::Rebuild(paths, log);
                        RemoveFile(lockFile);
                        return manifest;
                    },
                    [this, reply, paths, loginName](const FtpWork::Outcome<OutboxPacket::Manifest>& rebuilt) {
                        m_work.LockWorkEnded();
                        if (!rebuilt.error.isEmpty()) {
                            Alert(loginName, rebuilt.error);
                        } else {
                            m_work.RememberPacket(paths.temp, rebuilt.value);
                            m_work.context().state().Busy = false;
                        }
                        reply->Resume();
                    });
            } catch (...) {
                m_work.LockWorkEnded();
                m_work.LogFailure(std::current_exception());
                reply->Resume();
            }
        });
}

void TransferHandler::Download(ftpd::FtpUser& user, const QString& name)
{
    HostState& state = m_work.context().state();
    const QString loginName = user.LoginName();
    const MailboxPaths paths = SessionMailbox(state.UsersPath, user.HomeDir(), loginName);
    const bool outboxPacket = name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) == 0;
    // A packet whose start was not seen is not known either: nothing is cleared for it.
    const OutboxPacket::Delivery delivery =
        outboxPacket ? m_work.TakeDelivery(&user).value_or(OutboxPacket::Delivery{})
                     : OutboxPacket::Delivery{};
    if (outboxPacket) {
        const std::shared_ptr<const OutboxPacket::Manifest> interrupted = m_work.TakeInterrupted(paths.temp);
        // A download resumed on a packet built anew from other files gave the device a spliced,
        // broken packet: what it held stays for the next one.
        if (delivery.resumed &&
            (!delivery.content || !interrupted || interrupted->files != delivery.content->files)) {
            m_work.context().LogLine(
                QStringLiteral("pktPC.zip ripreso da ") + LoginName::AgentCode(loginName) +
                QStringLiteral(" su un pacchetto diverso da quello interrotto: OutBox lasciato intatto"));
            return;
        }
    }
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();
    m_work.Run(
        paths.mailbox,
        [paths, name, outboxPacket, delivery] {
            if (outboxPacket)
                return OutboxPacket::ClearDelivered(paths, delivery);
            RemoveFile(JoinCaseInsensitive(paths.temp, name));
            return OutboxPacket::Cleared::Packet;
        },
        [this, reply, paths, loginName, outboxPacket,
         delivery](const FtpWork::Outcome<OutboxPacket::Cleared>& done) {
            HostContext& context = m_work.context();
            const QString code = LoginName::AgentCode(loginName);
            if (!done.error.isEmpty()) {
                Alert(loginName, done.error);
            } else if (outboxPacket) {
                m_work.ForgetPacket(paths.temp, delivery.content);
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

void TransferHandler::Upload(ftpd::FtpUser& user, const QString& name, std::shared_ptr<void> receiving)
{
    HostContext& context = m_work.context();
    HostState& state = context.state();
    const QString loginName = user.LoginName();
    const QString code = LoginName::AgentCode(loginName);
    const MailboxPaths paths = SessionMailbox(state.UsersPath, user.HomeDir(), loginName);
    context.LogLine(QStringLiteral("Scompattamento ") + name);
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();

    // The file of this upload alone: another connection of the agent may be receiving one of the
    // same name, and a later one may complete before this one is unpacked.
    const QString received = user.ReceivedFile();
    const auto receivingName = [work = &m_work](const QString& path) { return work->ReceivingName(path); };
    const bool imageList =
        name.compare(QLatin1String(ImagesPacket::ListPacketName), Qt::CaseInsensitive) == 0 &&
        FileExists(received);
    if (imageList) {
        m_work.Run(
            paths.mailbox,
            [paths, name, received, receivingName, log = m_work.WorkerLog()] {
                RemoveEarlierUpload(paths.temp, name, received, receivingName);
                ImagesPacket::BuildFromList(paths, log, received);
                return true;
            },
            [this, reply, loginName, receiving](const FtpWork::Outcome<bool>& done) {
                if (!done.error.isEmpty())
                    Alert(loginName, done.error);
                reply->Resume();
            });
        return;
    }

    const bool outLogin = LoginName::IsOutLogin(loginName);
    const bool expSinc = state.ExpSinc != 0;
    const QString target = outLogin ? paths.outbox : paths.inbox;
    m_work.Run(
        paths.mailbox,
        [paths, name, target, expSinc, received, receivingName] {
            RemoveEarlierUpload(paths.temp, name, received, receivingName);
            return DataPacket::Receive(paths, name, target, expSinc, received);
        },
        [this, reply, loginName, code, name, outLogin, expSinc,
         receiving](const FtpWork::Outcome<DataPacket::Result>& received) {
            HostContext& context = m_work.context();
            using Outcome = DataPacket::Result::Outcome;
            for (const QString& note : received.value.notes)
                context.LogLine(note);
            if (!received.error.isEmpty() || received.value.outcome == Outcome::Refused) {
                // Neither in the inbox nor kept for certain: the device must keep its data.
                if (ftpd::FtpUser* session = reply->User())
                    m_work.RefuseConfirmation(session, received.error.isEmpty() && received.value.noRoom);
                context.LogLine(QStringLiteral("Ricezione ") + name + QStringLiteral(" da ") + code +
                                QStringLiteral(" non confermata: il dispositivo conserva i dati"));
                Alert(loginName, received.error.isEmpty() ? received.value.reason : received.error);
            } else if (received.value.outcome == Outcome::Kept) {
                context.LogLine(QStringLiteral("Pacchetto ") + name +
                                QStringLiteral(" non estraibile, conservato in ") + received.value.keptAs);
                m_work.connections().NoteOutcome(code, AgentHistory::Outcome::Recupero);
                Alert(loginName, received.value.reason);
            }
            // Past the point of no return: told to the operator, never to the device as a refusal.
            for (const QString& fault : received.value.lateFaults)
                Alert(loginName, fault);
            if (received.error.isEmpty() && received.value.outcome == Outcome::Unpacked) {
                if (expSinc) {
                    // A device gone while its packet was unpacked will not fetch the lock file.
                    if (ftpd::FtpUser* session = reply->User()) {
                        context.state().Busy = true;
                        m_work.SetBusyHolder(session);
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
                        Alert(loginName, QString::fromUtf8(e.what()));
                    }
                }
            }
            reply->Resume();
        });
}

void TransferHandler::Alert(const QString& loginName, const QString& reason)
{
    HostContext& context = m_work.context();
    context.LogLine(QStringLiteral("Errore ") + loginName + QStringLiteral(": ") + reason);
    m_work.connections().NoteOutcome(LoginName::AgentCode(loginName), AgentHistory::Outcome::Errore);
    context.TrayAlert(loginName + QStringLiteral(": Sincronizzazione errata"));
}

#include "ResponseHandler.h"

#include "BusyHolder.h"
#include "MailboxQueues.h"
#include "OutboxPacket.h"
#include "PacketCache.h"
#include "ReceivingMarks.h"
#include "SessionNotes.h"
#include "TransferName.h"

#include "ftpd/Deferral.h"
#include "ftpd/FtpUser.h"
#include "host/HostContext.h"
#include "util/CaseInsensitivePath.h"

#include <QScopeGuard>

namespace {
const QString OpeningBinary = QStringLiteral("150 Opening BINARY mode data connection");
} // namespace

void ResponseHandler::FtpD_Response(ftpd::FtpUser& user, QString& resLine)
{
    const QString filePath = user.FilePath();
    if (filePath.compare(u"/LOCK.LCK", Qt::CaseInsensitive) == 0 && resLine.startsWith(u"450")) {
        const std::optional<AgentLogin> login = m_parts.notes.Login(&user);
        if (!login)
            return;
        // The device hears the 450 once the packet is there again and Busy is cleared, so its
        // next download finds it; the packet is built off the UI thread meanwhile.
        m_parts.busy.SetHolder(nullptr);
        m_parts.queues.Run(
            login->mailbox.mailbox,
            [paths = login->mailbox, log = m_parts.queues.WorkerLog()] {
                return OutboxPacket::Rebuild(paths, log);
            },
            [this, login = *login, reply = user.Defer()](const JobOutcome<OutboxPacket::Manifest>& rebuilt) {
                const auto answer = qScopeGuard([&reply] { reply->Resume(); });
                if (rebuilt.error.isEmpty())
                    m_parts.packets.RememberPacket(login.mailbox.temp, rebuilt.value);
                else
                    m_parts.context.LogLine(QStringLiteral("Errore ") + login.name + QStringLiteral(": ") +
                                            rebuilt.error);
                m_parts.context.state().Busy = false;
            });
        return;
    }
    if (resLine.startsWith(u"226")) {
        switch (m_parts.notes.TakeRefusedConfirmation(&user)) {
        case SessionNotes::Refusal::None:
            break;
        case SessionNotes::Refusal::LocalError:
            resLine = QStringLiteral("451 Requested action aborted: local error in processing.\r\n");
            return;
        case SessionNotes::Refusal::NoRoom:
            resLine = QStringLiteral("452 Requested action not taken: insufficient storage space.\r\n");
            return;
        }
    }
    if (!resLine.startsWith(u"150"))
        return;
    if (user.LastCommand() == ftpd::FtpUser::CommandDownload)
        NoteDownload(user);
    if (user.LastCommand() == ftpd::FtpUser::CommandUpload) {
        // The file exists by now; another login of the agent must not empty it away. It has a
        // name of its own until the upload has been handled.
        const QString received = user.ReceivedFile();
        if (!received.isEmpty())
            m_parts.receiving.NoteReceiving(&user, received, filePath.section(u'/', -1));
    }
    if (resLine.contains(OpeningBinary, Qt::CaseInsensitive)) {
        // The size of the file the engine opened for this transfer: looked up again by path, it
        // could be gone or another already, when another login of the agent has rebuilt temp.
        const qint64 size = user.TransferFileSize();
        if (size >= 0)
            resLine = OpeningBinary + u' ' + QString::number(size) + QStringLiteral(" bytes\r\n");
    }
}

void ResponseHandler::NoteDownload(ftpd::FtpUser& user)
{
    const QString name = TransferName(user.FilePath());
    if (name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) != 0)
        return;
    const std::optional<AgentLogin> login = m_parts.notes.Login(&user);
    if (!login)
        return;
    // The file is open by now: note which packet this is before another login can replace it.
    const MailboxPaths& paths = login->mailbox;
    OutboxPacket::Delivery delivery = OutboxPacket::StartDelivery(JoinCaseInsensitive(paths.temp, name),
                                                                  m_parts.packets.PacketContent(paths.temp));
    delivery.resumed = user.TransferOffset() > 0;
    m_parts.notes.NoteDelivery(&user, delivery);
}

void ResponseHandler::FtpD_Disconnected(ftpd::FtpUser& user)
{
    const std::optional<AgentLogin> login = m_parts.notes.Login(&user);
    m_parts.receiving.TakeReceiving(&user);
    m_parts.notes.ForgetSession(&user);
    HostContext& context = m_parts.context;
    // A device that never got in is named by the login it tried.
    const QString code = login ? login->code : AgentLogin::Parse(user.LoginName()).code;
    context.LogLine(QStringLiteral("Disconnesso ") + code);
    if (m_parts.busy.Holder() == &user) {
        m_parts.busy.SetHolder(nullptr);
        if (context.state().Busy && !m_parts.busy.LockWorkRunning()) {
            context.state().Busy = false;
            context.LogLine(BusyReleasedLine(code));
        }
    }
}

QString ResponseHandler::BusyReleasedLine(const QString& code)
{
    return QStringLiteral("Disconnesso ") + code + QStringLiteral(" prima del LOCK.LCK: sistema libero");
}

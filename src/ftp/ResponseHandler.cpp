#include "ResponseHandler.h"

#include "FtpWork.h"
#include "LoginName.h"
#include "OutboxPacket.h"
#include "SessionMailbox.h"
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
        const QString loginName = user.LoginName();
        const MailboxPaths paths =
            SessionMailbox(m_work.context().state().UsersPath, user.HomeDir(), loginName);
        // The device hears the 450 once the packet is there again and Busy is cleared, so its
        // next download finds it; the packet is built off the UI thread meanwhile.
        m_work.SetBusyHolder(nullptr);
        m_work.Run(
            paths.mailbox, [paths, log = m_work.WorkerLog()] { return OutboxPacket::Rebuild(paths, log); },
            [this, paths, loginName,
             reply = user.Defer()](const FtpWork::Outcome<OutboxPacket::Manifest>& rebuilt) {
                const auto answer = qScopeGuard([&reply] { reply->Resume(); });
                if (rebuilt.error.isEmpty())
                    m_work.RememberPacket(paths.temp, rebuilt.value);
                else
                    m_work.context().LogLine(QStringLiteral("Errore ") + loginName + QStringLiteral(": ") +
                                             rebuilt.error);
                m_work.context().state().Busy = false;
            });
        return;
    }
    if (resLine.startsWith(u"350 Restart position accepted")) {
        m_work.NoteRestart(&user, !resLine.contains(QStringLiteral("(0)")));
        return;
    }
    if (resLine.startsWith(u"226")) {
        switch (m_work.TakeRefusedConfirmation(&user)) {
        case FtpWork::Refusal::None:
            break;
        case FtpWork::Refusal::LocalError:
            resLine = QStringLiteral("451 Requested action aborted: local error in processing.\r\n");
            return;
        case FtpWork::Refusal::NoRoom:
            resLine = QStringLiteral("452 Requested action not taken: insufficient storage space.\r\n");
            return;
        }
    }
    const bool resumed = m_work.TakeRestart(&user); // the restart point serves this command only
    if (resLine.startsWith(u"150") && user.LastCommand() == ftpd::FtpUser::CommandDownload)
        NoteDownload(user, resumed);
    if (resLine.startsWith(u"150") && user.LastCommand() == ftpd::FtpUser::CommandUpload) {
        // The file exists by now; another login of the agent must not empty it away. It has a
        // name of its own until the upload has been handled.
        const QString received = user.ReceivedFile();
        if (!received.isEmpty())
            m_work.NoteReceiving(&user, received, filePath.section(u'/', -1));
    }
    if (resLine.contains(OpeningBinary, Qt::CaseInsensitive)) {
        // The size of the file the engine opened for this transfer: looked up again by path, it
        // could be gone or another already, when another login of the agent has rebuilt temp.
        const qint64 size = user.TransferFileSize();
        if (size >= 0)
            resLine = OpeningBinary + u' ' + QString::number(size) + QStringLiteral(" bytes\r\n");
    }
}

void ResponseHandler::NoteDownload(ftpd::FtpUser& user, bool resumed)
{
    const QString name = TransferName(user.FilePath());
    if (name.compare(QLatin1String(OutboxPacket::PacketName), Qt::CaseInsensitive) != 0)
        return;
    // The file is open by now: note which packet this is before another login can replace it.
    const MailboxPaths paths =
        SessionMailbox(m_work.context().state().UsersPath, user.HomeDir(), user.LoginName());
    OutboxPacket::Delivery delivery =
        OutboxPacket::StartDelivery(JoinCaseInsensitive(paths.temp, name), m_work.PacketContent(paths.temp));
    delivery.resumed = resumed;
    m_work.NoteDelivery(&user, delivery);
}

void ResponseHandler::FtpD_Disconnected(ftpd::FtpUser& user)
{
    m_work.ForgetSession(&user);
    HostContext& context = m_work.context();
    const QString code = LoginName::AgentCode(user.LoginName());
    context.LogLine(QStringLiteral("Disconnesso ") + code);
    if (m_work.BusyHolder() == &user) {
        m_work.SetBusyHolder(nullptr);
        if (context.state().Busy && !m_work.LockWorkRunning()) {
            context.state().Busy = false;
            context.LogLine(BusyReleasedLine(code));
        }
    }
}

QString ResponseHandler::BusyReleasedLine(const QString& code)
{
    return QStringLiteral("Disconnesso ") + code + QStringLiteral(" prima del LOCK.LCK: sistema libero");
}

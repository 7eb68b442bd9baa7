// Data connections and transfers of FtpSession.
#include "FtpSession.h"

#include "ControlTls.h"
#include "DataSockets.h"
#include "FtpEventHandler.h"
#include "FtpUser.h"
#include "ReplyCode.h"
#include "ServerCore.h"
#include "SessionLink.h"

#include <QFile>
#include <QTcpSocket>

#include <cerrno>
#include <unistd.h>

namespace ftpd {

bool FtpSession::HasDataTarget() const
{
    return m_passiveFd >= 0 || m_activePort != 0 || m_worker.Prepared();
}

void FtpSession::ClosePassive()
{
    if (m_passiveFd >= 0)
        ::close(m_passiveFd);
    m_passiveFd = -1;
    if (m_worker.Prepared()) {
        m_worker.Abort();
        m_worker.Join();
    }
}

bool FtpSession::OpenPassive(QHostAddress* announced, quint16* port)
{
    ClosePassive();
    m_activePort = 0;
    m_passiveFd = DataSockets::OpenPassiveListener(m_local, m_core.m_minDataPort, m_core.m_maxDataPort, port);
    if (m_passiveFd < 0) {
        if (errno == EADDRINUSE && m_core.PassiveRangeFilled())
            CallHandler([this](FtpEventHandler& h) {
                h.PassivePortsExhausted(*m_user, m_core.m_minDataPort, m_core.m_maxDataPort);
            });
        Reply(Code(ReplyCode::CantOpenDataConnection), QStringLiteral("Can't open passive connection."));
        return false;
    }
    m_core.PassivePortOpened();
    // An empty or unparsable PassiveIP is no IPv4 address: the local one is announced then.
    const QHostAddress configured(m_user->m_passiveIP.trimmed());
    *announced = configured.protocol() == QAbstractSocket::IPv4Protocol ? configured : m_local;
    PrepareProtectedConnection();
    return true;
}

void FtpSession::CmdPasv(const QString&)
{
    if (m_epsvAll) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("PASV not allowed after EPSV ALL."));
        return;
    }
    if (m_local.protocol() != QAbstractSocket::IPv4Protocol) {
        Reply(Code(ReplyCode::CantOpenDataConnection), QStringLiteral("PASV needs IPv4, use EPSV."));
        return;
    }
    QHostAddress announced;
    quint16 port = 0;
    if (!OpenPassive(&announced, &port))
        return;
    const quint32 v4 = announced.toIPv4Address();
    const QString numbers = QStringLiteral("%1,%2,%3,%4,%5,%6")
                                .arg((v4 >> 24) & 0xff)
                                .arg((v4 >> 16) & 0xff)
                                .arg((v4 >> 8) & 0xff)
                                .arg(v4 & 0xff)
                                .arg(port >> 8)
                                .arg(port & 0xff);
    Reply(Code(ReplyCode::EnteringPassive),
          QStringLiteral("Entering Passive Mode (") + numbers + QStringLiteral(")."));
}

void FtpSession::CmdEpsv(const QString& a)
{
    const QString argument = a.trimmed().toUpper();
    if (argument == u"ALL") {
        m_epsvAll = true;
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("EPSV ALL ok."));
        return;
    }
    const QString own =
        m_local.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("2") : QStringLiteral("1");
    if (!argument.isEmpty() && argument != own) {
        Reply(522, QStringLiteral("Network protocol not supported, use (") + own + QStringLiteral(")."));
        return;
    }
    QHostAddress announced;
    quint16 port = 0;
    if (!OpenPassive(&announced, &port))
        return;
    Reply(Code(ReplyCode::EnteringExtendedPassive), QStringLiteral("Entering Extended Passive Mode (|||") +
                                                        QString::number(port) + QStringLiteral("|)."));
}

bool FtpSession::AcceptActive(const QHostAddress& address, int port)
{
    // SECURITY: data goes only to the client itself and never to a privileged port, so the
    // server cannot be used to reach third parties (RFC 2577 bounce attack).
    if (m_epsvAll || DataSockets::Plain(address) != m_peer || port < 1024 || port > 65535)
        return false;
    ClosePassive();
    m_activeAddress = DataSockets::Plain(address);
    m_activePort = static_cast<quint16>(port);
    return true;
}

void FtpSession::CmdPort(const QString& a)
{
    const QStringList parts = a.trimmed().split(u',');
    bool valid = parts.size() == 6;
    int numbers[6] = {};
    for (int i = 0; valid && i < 6; ++i) {
        numbers[i] = parts[i].trimmed().toInt(&valid);
        valid = valid && numbers[i] >= 0 && numbers[i] <= 255;
    }
    if (!valid) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Illegal PORT command."));
        return;
    }
    const quint32 v4 = quint32(numbers[0]) << 24 | quint32(numbers[1]) << 16 | quint32(numbers[2]) << 8 |
                       quint32(numbers[3]);
    const QHostAddress address(v4);
    if (!AcceptActive(address, numbers[4] * 256 + numbers[5])) {
        Reply(Code(ReplyCode::SyntaxError), QStringLiteral("Illegal PORT command."));
        return;
    }
    Reply(Code(ReplyCode::CommandOk), QStringLiteral("PORT command successful. Consider using PASV."));
}

void FtpSession::CmdEprt(const QString& a)
{
    const QString argument = a.trimmed();
    if (argument.size() < 7) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Bad EPRT command."));
        return;
    }
    const QStringList parts = argument.split(argument.front());
    // "|1|addr|port|" splits into "", "1", addr, port, "".
    if (parts.size() != 5 || !parts[0].isEmpty() || !parts[4].isEmpty()) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Bad EPRT command."));
        return;
    }
    const QHostAddress address(parts[2]);
    const bool familyOk = (parts[1] == u"1" && address.protocol() == QAbstractSocket::IPv4Protocol) ||
                          (parts[1] == u"2" && address.protocol() == QAbstractSocket::IPv6Protocol);
    if (parts[1] != u"1" && parts[1] != u"2") {
        Reply(522, QStringLiteral("Network protocol not supported, use (1,2)."));
        return;
    }
    bool portOk = false;
    const int port = parts[3].toInt(&portOk);
    if (!familyOk || !portOk) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Bad EPRT command."));
        return;
    }
    if (!AcceptActive(address, port)) {
        Reply(Code(ReplyCode::SyntaxError), QStringLiteral("Illegal EPRT command."));
        return;
    }
    Reply(Code(ReplyCode::CommandOk), QStringLiteral("EPRT command successful. Consider using EPSV."));
}

void FtpSession::StartTransfer(TransferJob job, bool isFile, const QString& announce, qint64 size)
{
    if (!HasDataTarget()) {
        if (job.fileFd >= 0)
            ::close(job.fileFd);
        Reply(Code(ReplyCode::CantOpenDataConnection), QStringLiteral("Use PORT or PASV first."));
        return;
    }
    if (m_worker.Prepared() && !m_user->m_dataProtected) {
        // PROT C came after the passive reply of a protected connection, made in TLS already.
        if (job.fileFd >= 0)
            ::close(job.fileFd);
        ClosePassive();
        Reply(Code(ReplyCode::CantOpenDataConnection),
              QStringLiteral("PROT changed: use PASV or EPSV again."));
        return;
    }
    SetUpConnection(job);
    m_transferIsFile = isFile;
    m_transferIsUpload = job.kind == TransferJob::Kind::Receive;
    m_restOffset = 0;
    Reply(Code(ReplyCode::FileStatusOk), announce);
    if (m_finished || m_closing) {
        if (job.fileFd >= 0)
            ::close(job.fileFd);
        if (job.listenFd >= 0)
            ::close(job.listenFd);
        return;
    }
    m_transferActive = true;
    m_idleTimer.stop();
    if (isFile) {
        m_user->m_transferRunning = true;
        m_user->m_transferUpload = m_transferIsUpload;
        m_user->m_transferSize = size;
    }
    std::shared_ptr<SessionLink> link = m_link;
    m_worker.Start(std::move(job), [link](const TransferOutcome& outcome) {
        std::lock_guard lock(link->mutex);
        if (FtpSession* session = link->session)
            QMetaObject::invokeMethod(
                session, [session, outcome] { session->OnTransferFinished(outcome); }, Qt::QueuedConnection);
    });
    if (!isFile)
        return;
    CallHandler([this](FtpEventHandler& h) { h.TransferStarted(*m_user); });
    if (m_transferActive && m_core.Options().progressIntervalMs > 0)
        m_progressTimer.start(m_core.Options().progressIntervalMs);
}

void FtpSession::ReportProgress()
{
    if (!m_transferActive || !m_transferIsFile) {
        m_progressTimer.stop();
        return;
    }
    const qint64 bytes = m_worker.BytesSoFar();
    CallHandler([this, bytes](FtpEventHandler& h) { h.TransferProgress(*m_user, bytes); });
}

void FtpSession::SetUpConnection(TransferJob& job)
{
    const FtpOptions& options = m_core.Options();
    job.connectTimeoutMs = options.dataConnectTimeoutMs;
    job.stallTimeoutMs = options.dataStallTimeoutMs > 0 ? options.dataStallTimeoutMs : -1;
    job.bufferBytes = options.transferBufferBytes;
    ProtectJob(job);
    if (m_passiveFd >= 0) {
        job.listenFd = m_passiveFd;
        job.allowedPeer = m_peer;
        m_passiveFd = -1;
    } else if (m_activePort != 0) {
        job.activeAddress = m_activeAddress;
        job.activePort = m_activePort;
        job.bindAddress = m_local;
        m_activePort = 0;
    }
}

void FtpSession::OnTransferFinished(const TransferOutcome& outcome)
{
    if (!m_transferActive)
        return;
    m_worker.Join();
    m_transferActive = false;
    m_progressTimer.stop();
    m_user->m_transferRunning = false;
    using Status = TransferOutcome::Status;
    m_finalReplies.clear();
    switch (outcome.status) {
    case Status::Completed:
        m_finalReplies.append({Code(ReplyCode::ClosingData), m_transferIsFile
                                                                 ? QStringLiteral("Transfer complete.")
                                                                 : QStringLiteral("Directory send OK.")});
        break;
    case Status::NoConnection:
        m_finalReplies.append(
            {Code(ReplyCode::CantOpenDataConnection), QStringLiteral("Failed to establish connection.")});
        break;
    case Status::Aborted:
    case Status::NetworkError:
    case Status::Stalled:
        m_finalReplies.append(
            {Code(ReplyCode::TransferAborted), QStringLiteral("Connection closed; transfer aborted.")});
        break;
    case Status::FileError:
        m_finalReplies.append({Code(ReplyCode::LocalError),
                               m_transferIsUpload ? QStringLiteral("Failure writing local file.")
                                                  : QStringLiteral("Failure reading local file.")});
        break;
    case Status::DiskFull:
        m_finalReplies.append(
            {Code(ReplyCode::InsufficientStorage), QStringLiteral("Insufficient storage space.")});
        break;
    case Status::TlsFailed:
        m_finalReplies.append({Code(ReplyCode::CantOpenDataConnection),
                               QStringLiteral("TLS negotiation on the data connection failed.")});
        ReportTls(TlsRefusal::DataHandshakeFailed, outcome.tlsError);
        break;
    case Status::TlsNotResumed:
        m_finalReplies.append(
            {Code(ReplyCode::CantOpenDataConnection),
             QStringLiteral("Data connection refused: it must resume the TLS session of the "
                            "control connection.")});
        ReportTls(TlsRefusal::DataSessionNotResumed, outcome.tlsError);
        break;
    }
    if (m_abortRequested)
        m_finalReplies.append({Code(ReplyCode::ClosingData), QStringLiteral("ABOR successful.")});
    if (m_tls && m_user->m_dataProtected)
        m_tls->IssueTicket();
    m_abortRequested = false;

    const bool neverConnected = outcome.status == Status::NoConnection ||
                                outcome.status == Status::TlsFailed ||
                                outcome.status == Status::TlsNotResumed;
    if (m_transferIsUpload && neverConnected) {
        // No byte can have come: the upload leaves no file behind (an append's target is put back;
        // STOU made its new file itself).
        if (m_receiving.Path().isEmpty() && !m_user->m_receivedFile.isEmpty())
            ::unlink(QFile::encodeName(m_user->m_receivedFile).constData());
        m_receiving.Abandon();
        m_user->m_receivedFile.clear();
    }
    if (m_transferIsFile) {
        // A transfer whose control connection is gone cannot be confirmed to the client: failed.
        const bool successful = outcome.status == Status::Completed && !m_controlLost && !m_cutByServer &&
                                m_socket->state() == QAbstractSocket::ConnectedState;
        m_deferAllowed = true;
        m_deferRequested = false;
        CallHandler([&](FtpEventHandler& h) { h.TransferComplete(*m_user, successful); });
        m_deferAllowed = false;
        if (!m_closing && m_deferRequested) {
            m_waiting = Waiting::FinalReply;
            return;
        }
        HandOverReceived();
    }
    if (m_closing) {
        FinishClose();
        return;
    }
    SendFinalReply();
    RestartIdle();
    ProcessInput();
}

void FtpSession::HandOverReceived()
{
    if (!m_receiving.Path().isEmpty())
        m_user->m_receivedFile = m_receiving.HandOver();
}

void FtpSession::SendFinalReply()
{
    const auto replies = m_finalReplies;
    m_finalReplies.clear();
    for (const auto& [code, text] : replies)
        Reply(code, text);
}

void FtpSession::CmdAbor(const QString&)
{
    if (m_transferActive) {
        m_abortRequested = true;
        m_worker.Abort();
        return;
    }
    ClosePassive();
    m_activePort = 0;
    Reply(Code(ReplyCode::DataConnectionOpen), QStringLiteral("No transfer to abort."));
}

} // namespace ftpd

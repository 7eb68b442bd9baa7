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
    return m_dataTarget.IsSet() || m_transfer.Worker().Prepared();
}

void FtpSession::ClosePassive()
{
    m_dataTarget.ClosePassive();
    if (m_transfer.Worker().Prepared()) {
        m_transfer.Worker().Abort();
        m_transfer.Worker().Join();
    }
}

bool FtpSession::OpenPassive(QHostAddress* announced, quint16* port)
{
    ClosePassive();
    const ServerSettings& settings = m_core.Settings();
    if (!m_dataTarget.OpenPassive(m_local, settings.minDataPort, settings.maxDataPort, port)) {
        if (errno == EADDRINUSE && m_core.PassiveRangeFilled())
            CallHandler([this, &settings](FtpEventHandler& h) {
                h.PassivePortsExhausted(*m_user, settings.minDataPort, settings.maxDataPort);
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
    if (m_options.epsvAll) {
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
        m_options.epsvAll = true;
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("EPSV ALL ok."));
        return;
    }
    const QString own =
        m_local.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("2") : QStringLiteral("1");
    if (!argument.isEmpty() && argument != own) {
        Reply(Code(ReplyCode::NetworkProtocolNotSupported),
              QStringLiteral("Network protocol not supported, use (") + own + QStringLiteral(")."));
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
    if (m_options.epsvAll || DataSockets::Plain(address) != m_peer ||
        port < DataSockets::FirstUnprivilegedPort || port > DataSockets::LastPort)
        return false;
    ClosePassive();
    m_dataTarget.SetActive(DataSockets::Plain(address), static_cast<quint16>(port));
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
        Reply(Code(ReplyCode::NetworkProtocolNotSupported),
              QStringLiteral("Network protocol not supported, use (1,2)."));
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
    if (m_transfer.Worker().Prepared() && !m_user->m_dataProtected) {
        // PROT C came after the passive reply of a protected connection, made in TLS already.
        if (job.fileFd >= 0)
            ::close(job.fileFd);
        ClosePassive();
        Reply(Code(ReplyCode::CantOpenDataConnection),
              QStringLiteral("PROT changed: use PASV or EPSV again."));
        return;
    }
    SetUpConnection(job);
    m_transfer.Prepare(isFile, job.kind == TransferJob::Kind::Receive);
    m_restOffset = 0;
    Reply(Code(ReplyCode::FileStatusOk), announce);
    if (IsClosing()) {
        if (job.fileFd >= 0)
            ::close(job.fileFd);
        if (job.listenFd >= 0)
            ::close(job.listenFd);
        return;
    }
    m_transfer.Run();
    m_idleTimer.stop();
    if (isFile) {
        m_user->m_transferRunning = true;
        m_user->m_transferUpload = m_transfer.IsUpload();
        m_user->m_transferSize = size;
    }
    std::shared_ptr<SessionLink> link = m_link;
    m_transfer.Worker().Start(std::move(job), [link](const TransferOutcome& outcome) {
        std::lock_guard lock(link->mutex);
        if (FtpSession* session = link->session)
            QMetaObject::invokeMethod(
                session, [session, outcome] { session->OnTransferFinished(outcome); }, Qt::QueuedConnection);
    });
    if (!isFile)
        return;
    CallHandler([this](FtpEventHandler& h) { h.TransferStarted(*m_user); });
    if (m_transfer.Active() && m_core.Options().progressIntervalMs > 0)
        m_transfer.ProgressTimer().start(m_core.Options().progressIntervalMs);
}

void FtpSession::ReportProgress()
{
    if (!m_transfer.Active() || !m_transfer.IsFile()) {
        m_transfer.ProgressTimer().stop();
        return;
    }
    const qint64 bytes = m_transfer.Worker().BytesSoFar();
    CallHandler([this, bytes](FtpEventHandler& h) { h.TransferProgress(*m_user, bytes); });
}

void FtpSession::SetUpConnection(TransferJob& job)
{
    const FtpOptions& options = m_core.Options();
    job.connectTimeoutMs = options.dataConnectTimeoutMs;
    job.stallTimeoutMs = options.dataStallTimeoutMs > 0 ? options.dataStallTimeoutMs : -1;
    job.bufferBytes = options.transferBufferBytes;
    ProtectJob(job);
    m_dataTarget.HandTo(job, m_peer, m_local);
}

void FtpSession::OnTransferFinished(const TransferOutcome& outcome)
{
    if (!m_transfer.Active())
        return;
    m_transfer.Finish(outcome);
    m_user->m_transferRunning = false;
    using Status = TransferOutcome::Status;
    if (outcome.status == Status::TlsFailed)
        ReportTls(TlsRefusal::DataHandshakeFailed, outcome.tlsError);
    else if (outcome.status == Status::TlsNotResumed)
        ReportTls(TlsRefusal::DataSessionNotResumed, outcome.tlsError);
    if (m_tls && m_user->m_dataProtected)
        m_tls->IssueTicket();

    const bool neverConnected = outcome.status == Status::NoConnection ||
                                outcome.status == Status::TlsFailed ||
                                outcome.status == Status::TlsNotResumed;
    if (m_transfer.IsUpload() && neverConnected) {
        // No byte can have come: the upload leaves no file behind (an append's target is put back;
        // STOU made its new file itself).
        if (m_receiving.Path().isEmpty() && !m_user->m_receivedFile.isEmpty())
            ::unlink(QFile::encodeName(m_user->m_receivedFile).constData());
        m_receiving.Abandon();
        m_user->m_receivedFile.clear();
    }
    if (m_transfer.IsFile()) {
        // A transfer whose control connection is gone cannot be confirmed to the client: failed.
        const bool successful =
            outcome.status == Status::Completed && m_closeCause != CloseCause::ControlLost &&
            m_closeCause != CloseCause::ServerCut && m_socket->state() == QAbstractSocket::ConnectedState;
        bool deferred = false;
        {
            const ReplyGate::Window window(m_gate, true);
            CallHandler([&](FtpEventHandler& h) { h.TransferComplete(*m_user, successful); });
            deferred = window.Requested();
        }
        if (!IsClosing() && deferred) {
            m_gate.Hold(ReplyGate::Held::FinalReply);
            return;
        }
        HandOverReceived();
    }
    if (IsClosing()) {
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
    for (const auto& [code, text] : m_transfer.TakeFinalReplies())
        Reply(code, text);
    if (m_transfer.IsFile() && m_state != State::Closed)
        CallHandler([this](FtpEventHandler& h) { h.TransferReplied(*m_user); });
}

void FtpSession::CmdAbor(const QString&)
{
    if (m_transfer.Active()) {
        m_transfer.Abort();
        return;
    }
    ClosePassive();
    m_dataTarget.Clear();
    Reply(Code(ReplyCode::DataConnectionOpen), QStringLiteral("No transfer to abort."));
}

} // namespace ftpd

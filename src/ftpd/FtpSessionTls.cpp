// Explicit FTPS (RFC 4217) in FtpSession: AUTH, PBSZ, PROT, CCC and the TLS policy.
#include "FtpSession.h"

#include "ControlTls.h"
#include "FtpEventHandler.h"
#include "FtpUser.h"
#include "ReplyCode.h"
#include "ServerCore.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace ftpd {

namespace {

bool IsDataTransfer(const QString& verb)
{
    return verb == u"RETR" || verb == u"STOR" || verb == u"STOU" || verb == u"APPE" || verb == u"LIST" ||
           verb == u"NLST" || verb == u"MLSD";
}

} // namespace

bool FtpSession::TlsOffered() const
{
    return m_tlsPolicy != TlsPolicy::Off && m_tlsContext;
}

bool FtpSession::TlsAllows(const QString& verb, const QString& argument)
{
    const bool encrypted = m_user->m_encrypted;
    if (verb == u"USER" && !encrypted && m_tlsPolicy >= TlsPolicy::RequiredForLogin) {
        // SECURITY: the password would follow in clear text; refused before it is sent.
        CallHandler([this](FtpEventHandler& h) { h.LoginRefused(*m_user, LoginRefusal::TlsRequired); });
        Reply(Code(ReplyCode::NotLoggedIn),
              QStringLiteral("TLS is required: use AUTH TLS before logging in."));
        ReportTls(TlsRefusal::LoginWithoutTls, argument.trimmed());
        return false;
    }
    if (IsDataTransfer(verb) && !m_user->m_dataProtected &&
        m_tlsPolicy == TlsPolicy::RequiredForLoginAndData) {
        // Refused before any file is opened or any data connection accepted: nothing moves.
        Reply(Code(ReplyCode::DataProtectionRefused),
              QStringLiteral("Data connections must be protected: use PROT P."));
        ReportTls(TlsRefusal::UnprotectedTransfer, verb);
        return false;
    }
    return true;
}

void FtpSession::CmdAuth(const QString& a)
{
    const QString mechanism = a.trimmed().toUpper();
    // "SSL" and "TLS-C" are the names older clients use for the same thing.
    if (mechanism != u"TLS" && mechanism != u"SSL" && mechanism != u"TLS-C") {
        Reply(Code(ReplyCode::ParameterNotImplemented), QStringLiteral("AUTH mechanism not supported."));
        return;
    }
    if (m_tls) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("TLS is already on."));
        return;
    }
    if (m_state == State::Ready) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("AUTH must come before the login."));
        return;
    }
    if (m_tlsPolicy == TlsPolicy::Off) {
        Reply(Code(ReplyCode::RequestDeniedForPolicy), QStringLiteral("TLS is not enabled on this server."));
        ReportTls(TlsRefusal::TlsUnavailable, QStringLiteral("TLS is turned off"));
        return;
    }
    if (!m_tlsContext) {
        Reply(Code(ReplyCode::NeedUnavailableResource),
              QStringLiteral("TLS is not available: no usable certificate."));
        ReportTls(TlsRefusal::TlsUnavailable, QStringLiteral("no usable certificate"));
        return;
    }
    // A login under way starts again inside TLS.
    m_pendingLogin.reset();
    Reply(Code(ReplyCode::SecurityExchangeOk), QStringLiteral("Proceed with negotiation."));
    // AUTH answered while an earlier reply is held: TLS starts once that has gone out.
    if (m_gate.Holding() == ReplyGate::Held::Reply)
        m_gate.AfterRelease([this] { StartControlTls(); });
    else
        StartControlTls();
}

void FtpSession::StartControlTls()
{
    // SECURITY: whatever clear text came after the AUTH line (in the same packet) was sent
    // before the handshake and could have been injected by anyone on the path: dropped unread.
    m_reader = CommandLineReader(m_core.Options().maxCommandLine);
    m_tlsSessionContext.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(m_tlsSessionContext.data()),
                                          m_tlsSessionContext.size() / 4);
    m_tls = std::make_unique<ControlTls>(*m_tlsContext, m_tlsSessionContext);
    if (m_tls->CurrentState() == ControlTls::State::Failed) {
        ReportTls(TlsRefusal::HandshakeFailed, m_tls->Error());
        BeginClose(CloseCause::Refused);
    }
}

void FtpSession::CloseControlTls()
{
    if (!m_tls || m_tls->CurrentState() == ControlTls::State::Failed)
        return;
    m_tls->Close();
    FlushTls();
}

void FtpSession::FlushTls()
{
    const QByteArray output = m_tls->TakeNetworkOutput();
    if (!output.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(output);
}

void FtpSession::ReadSocket()
{
    const QByteArray bytes = m_socket->read(ControlReadBytes);
    if (!m_tls) {
        m_reader.Feed(bytes);
        return;
    }
    const ControlTls::State before = m_tls->CurrentState();
    m_tls->FeedNetwork(bytes);
    FlushTls();
    m_reader.Feed(m_tls->TakePlaintext());
    const ControlTls::State now = m_tls->CurrentState();
    if (now == before)
        return;
    switch (now) {
    case ControlTls::State::Established:
        m_user->m_encrypted = true;
        RestartIdle();
        CallHandler([this](FtpEventHandler& h) { h.EncryptionChanged(*m_user); });
        if (m_implicitTls && !IsClosing())
            Greet();
        break;
    case ControlTls::State::Failed:
        if (before == ControlTls::State::Handshaking)
            ReportTls(TlsRefusal::HandshakeFailed, m_tls->Error());
        // A connection whose TLS broke can carry nothing more; a renegotiation attempt ends here.
        BeginClose(CloseCause::ControlLost);
        break;
    case ControlTls::State::Closed:
        BeginClose(CloseCause::ControlLost);
        break;
    case ControlTls::State::Handshaking:
        break;
    }
}

void FtpSession::WriteOut(const QByteArray& bytes)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (!m_tls) {
        m_socket->write(bytes);
        return;
    }
    // SECURITY: once AUTH is answered nothing goes out in clear text, not even a time-out notice
    // during the handshake.
    m_tls->Write(bytes);
    FlushTls();
}

void FtpSession::CmdPbsz(const QString& a)
{
    if (!m_user->m_encrypted) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("PBSZ needs AUTH TLS first."));
        return;
    }
    Q_UNUSED(a) // TLS has no buffer size of its own: RFC 4217 makes it 0 whatever was asked.
    Reply(Code(ReplyCode::CommandOk), QStringLiteral("PBSZ=0"));
}

void FtpSession::CmdProt(const QString& a)
{
    if (!m_user->m_encrypted) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("PROT needs AUTH TLS first."));
        return;
    }
    const QString level = a.trimmed().toUpper();
    if (level == u"S" || level == u"E") {
        Reply(Code(ReplyCode::ProtLevelNotSupported), QStringLiteral("PROT level not supported."));
        return;
    }
    if (level != u"P" && level != u"C") {
        Reply(Code(ReplyCode::ParameterNotImplemented), QStringLiteral("Unrecognised PROT level."));
        return;
    }
    const bool protect = level == u"P";
    Reply(Code(ReplyCode::CommandOk),
          protect ? QStringLiteral("PROT now Private.") : QStringLiteral("PROT now Clear."));
    if (protect == m_user->m_dataProtected)
        return;
    m_user->m_dataProtected = protect;
    CallHandler([this](FtpEventHandler& h) { h.EncryptionChanged(*m_user); });
}

void FtpSession::CmdCcc(const QString&)
{
    // SECURITY: going back to clear text would expose every later command.
    Reply(Code(ReplyCode::RequestDeniedForPolicy), QStringLiteral("CCC not allowed."));
}

void FtpSession::ProtectJob(TransferJob& job) const
{
    if (!m_user->m_dataProtected)
        return;
    job.tls = m_tlsContext;
    job.tlsSessionContext = m_tlsSessionContext;
}

void FtpSession::PrepareProtectedConnection()
{
    if (!m_user->m_dataProtected || !m_dataTarget.Passive())
        return;
    // The handshake runs as soon as the client connects, not only once the command has come:
    // some clients wait for it before they send the command.
    TransferJob connection;
    SetUpConnection(connection);
    m_transfer.Worker().Prepare(std::move(connection));
}

void FtpSession::ReportTls(TlsRefusal refusal, const QString& detail)
{
    CallHandler([&](FtpEventHandler& h) { h.TlsRefused(*m_user, refusal, detail); });
}

} // namespace ftpd

#include "FtpSession.h"

#include "ControlTls.h"
#include "DataSockets.h"
#include "Deferral.h"
#include "FtpCommand.h"
#include "FtpEventHandler.h"
#include "FtpUser.h"
#include "ReplyCode.h"
#include "ServerCore.h"
#include "SessionLink.h"

#include <QTcpSocket>

#include <exception>
#include <utility>

namespace ftpd {

namespace {

// Lines waiting behind a busy session before we stop reading its socket (TCP then pushes back).
constexpr qsizetype MaxQueuedLines = 32;
// Replies not yet taken by a client before its further commands wait: one that sends commands
// without reading the answers must not pile them up in our memory.
constexpr qint64 MaxUnsentReplyBytes = 64 * 1024;
// How long a closed session's socket may take to hand its last reply (221, 421) to a client
// that does not close its side.
constexpr int CloseLingerMs = 10'000;
// A login the host is still deciding when the time-out strikes is looked at again this often.
constexpr int LoginDecisionRecheckMs = 1000;

} // namespace

FtpSession::FtpSession(ServerCore& core, QTcpSocket* socket, bool implicitTls)
    : QObject(&core), m_core(core), m_socket(socket), m_user(new FtpUser(*this)),
      m_link(std::make_shared<SessionLink>()), m_reader(core.Options().maxCommandLine),
      m_tlsContext(core.Settings().tlsContext), m_tlsPolicy(core.Settings().tlsPolicy),
      m_implicitTls(implicitTls)
{
    m_socket->setParent(this);
    m_user->setParent(this);
    m_link->session = this;
    m_peer = DataSockets::Plain(m_socket->peerAddress());
    m_local = DataSockets::Plain(m_socket->localAddress());
    m_peerText = m_peer.toString();
    m_user->m_remoteIP = m_peerText;
    m_user->m_connectedSince = QDateTime::currentDateTime();
    // Qt stops reading from the kernel when this is full: a flood of input costs us nothing.
    m_socket->setReadBufferSize(qMax(ControlReadBytes, qint64(core.Options().maxCommandLine) * 2));

    m_idleTimer.setSingleShot(true);
    m_loginDelay.setSingleShot(true);
    m_loginTimer.setSingleShot(true);
    // SECURITY: a coarse timer may fire up to 5% early; a refusal never comes before its delay.
    m_loginDelay.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &FtpSession::OnIdleTimeout);
    connect(&m_loginTimer, &QTimer::timeout, this, &FtpSession::OnLoginTimeout);
    connect(&m_loginDelay, &QTimer::timeout, this, &FtpSession::OnLoginDelayElapsed);
    connect(&m_transfer.ProgressTimer(), &QTimer::timeout, this, &FtpSession::ReportProgress);
    connect(m_socket, &QTcpSocket::readyRead, this, &FtpSession::Pump);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &FtpSession::Pump);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { BeginClose(CloseCause::ControlLost); });
}

FtpSession::~FtpSession()
{
    {
        std::lock_guard lock(m_link->mutex);
        m_link->session = nullptr;
    }
    m_transfer.Worker().Abort();
    m_transfer.Worker().Join();
    ClosePassive();
}

const QHash<QString, FtpSession::CommandInfo>& FtpSession::Commands()
{
    // Two kinds of command: the few a client may send before logging in, and the rest.
    static const QHash<QString, CommandInfo> table = {
        {QStringLiteral("USER"), {&FtpSession::CmdUser, true, true}},
        {QStringLiteral("PASS"), {&FtpSession::CmdPass, true, false}},
        {QStringLiteral("QUIT"), {&FtpSession::CmdQuit, true, false}},
        {QStringLiteral("NOOP"), {&FtpSession::CmdNoop, true, false}},
        {QStringLiteral("SYST"), {&FtpSession::CmdSyst, true, false}},
        {QStringLiteral("FEAT"), {&FtpSession::CmdFeat, true, false}},
        {QStringLiteral("HELP"), {&FtpSession::CmdHelp, true, false}},
        {QStringLiteral("OPTS"), {&FtpSession::CmdOpts, false, true}},
        {QStringLiteral("STAT"), {&FtpSession::CmdStat, false, false}},
        {QStringLiteral("PWD"), {&FtpSession::CmdPwd, false, false}},
        {QStringLiteral("XPWD"), {&FtpSession::CmdPwd, false, false}},
        {QStringLiteral("CWD"), {&FtpSession::CmdCwd, false, true}},
        {QStringLiteral("XCWD"), {&FtpSession::CmdCwd, false, true}},
        {QStringLiteral("CDUP"), {&FtpSession::CmdCdup, false, false}},
        {QStringLiteral("XCUP"), {&FtpSession::CmdCdup, false, false}},
        {QStringLiteral("TYPE"), {&FtpSession::CmdType, false, true}},
        {QStringLiteral("MODE"), {&FtpSession::CmdMode, false, true}},
        {QStringLiteral("STRU"), {&FtpSession::CmdStru, false, true}},
        {QStringLiteral("PASV"), {&FtpSession::CmdPasv, false, false}},
        {QStringLiteral("EPSV"), {&FtpSession::CmdEpsv, false, false}},
        {QStringLiteral("PORT"), {&FtpSession::CmdPort, false, true}},
        {QStringLiteral("EPRT"), {&FtpSession::CmdEprt, false, true}},
        {QStringLiteral("LIST"), {&FtpSession::CmdList, false, false}},
        {QStringLiteral("NLST"), {&FtpSession::CmdNlst, false, false}},
        {QStringLiteral("MLSD"), {&FtpSession::CmdMlsd, false, false}},
        {QStringLiteral("MLST"), {&FtpSession::CmdMlst, false, false}},
        {QStringLiteral("SIZE"), {&FtpSession::CmdSize, false, true}},
        {QStringLiteral("MDTM"), {&FtpSession::CmdMdtm, false, true}},
        {QStringLiteral("RETR"), {&FtpSession::CmdRetr, false, true}},
        {QStringLiteral("STOR"), {&FtpSession::CmdStor, false, true}},
        {QStringLiteral("STOU"), {&FtpSession::CmdStou, false, false}},
        {QStringLiteral("APPE"), {&FtpSession::CmdAppe, false, true}},
        {QStringLiteral("REST"), {&FtpSession::CmdRest, false, true}},
        {QStringLiteral("ABOR"), {&FtpSession::CmdAbor, false, false}},
        {QStringLiteral("DELE"), {&FtpSession::CmdDele, false, true}},
        {QStringLiteral("MKD"), {&FtpSession::CmdMkd, false, true}},
        {QStringLiteral("XMKD"), {&FtpSession::CmdMkd, false, true}},
        {QStringLiteral("RMD"), {&FtpSession::CmdRmd, false, true}},
        {QStringLiteral("XRMD"), {&FtpSession::CmdRmd, false, true}},
        {QStringLiteral("RNFR"), {&FtpSession::CmdRnfr, false, true}},
        {QStringLiteral("RNTO"), {&FtpSession::CmdRnto, false, true}},
        {QStringLiteral("ALLO"), {&FtpSession::CmdAllo, false, false}},
        {QStringLiteral("AUTH"), {&FtpSession::CmdAuth, true, true}},
        {QStringLiteral("PBSZ"), {&FtpSession::CmdPbsz, true, true}},
        {QStringLiteral("PROT"), {&FtpSession::CmdProt, true, true}},
        {QStringLiteral("CCC"), {&FtpSession::CmdCcc, true, false}},
    };
    return table;
}

// ---- connection life -------------------------------------------------------------------

void FtpSession::Begin()
{
    CallHandler([this](FtpEventHandler& h) { h.Connected(*m_user); });
    if (IsClosing())
        return;
    if (m_core.Options().loginTimeoutMs > 0)
        m_loginTimer.start(m_core.Options().loginTimeoutMs);
    if (!m_implicitTls)
        Greet();
    else if (!TlsOffered()) {
        ReportTls(TlsRefusal::TlsUnavailable, m_tlsContext ? QStringLiteral("TLS is turned off")
                                                           : QStringLiteral("no usable certificate"));
        BeginClose(CloseCause::Refused);
        return;
    } else {
        m_user->m_dataProtected = true;
        StartControlTls();
    }
    RestartIdle();
    Pump();
}

void FtpSession::Greet()
{
    Reply(Code(ReplyCode::ServiceReady), QStringLiteral("FTP server ready."));
}

void FtpSession::Enter(State next)
{
    const State from = m_state;
    bool allowed = false;
    switch (next) {
    case State::AwaitingLogin:
        allowed = from == State::RefusingLogin;
        break;
    case State::CheckingLogin:
        allowed = from == State::AwaitingLogin;
        break;
    case State::RefusingLogin:
    case State::Ready:
        allowed = from == State::AwaitingLogin || from == State::CheckingLogin;
        break;
    case State::Closing:
        allowed = !IsClosing();
        break;
    case State::Closed:
        allowed = from == State::Closing;
        break;
    }
    if (!allowed) {
        qWarning("ftpd: session state %d cannot become %d", int(from), int(next));
        Q_ASSERT(allowed);
        return;
    }
    m_state = next;
    switch (next) {
    case State::CheckingLogin:
        // The host's answer ends this wait, not the idle clock.
        m_idleTimer.stop();
        break;
    case State::RefusingLogin:
        // SECURITY: answer every refused login only after a delay, nothing else being read
        // meanwhile; also a refusal that is not counted, since the host may give it only once
        // the password is right (inbox full) and an early answer would tell a guesser so.
        m_idleTimer.stop();
        m_loginDelay.start(qMax(0, m_core.Options().failedLoginDelayMs));
        break;
    case State::Ready:
        m_loginTimer.stop();
        break;
    case State::Closing:
        m_idleTimer.stop();
        m_loginTimer.stop();
        m_loginDelay.stop();
        break;
    case State::AwaitingLogin:
    case State::Closed:
        break;
    }
}

void FtpSession::CallHandler(const std::function<void(FtpEventHandler&)>& call)
{
    if (!m_core.Handler())
        return;
    ++m_handlerDepth;
    // The host's code must never take the server down with it.
    try {
        call(*m_core.Handler());
    } catch (const std::exception& e) {
        qWarning("ftpd: event handler failed: %s", e.what());
    } catch (...) {
        qWarning("ftpd: event handler failed");
    }
    --m_handlerDepth;
    if (m_handlerDepth == 0 && m_state == State::Closing && !m_transfer.Active())
        QTimer::singleShot(0, this, &FtpSession::FinishClose);
}

void FtpSession::RestartIdle()
{
    if (IsClosing() || m_transfer.Active() || m_gate.IsHolding() || m_core.Options().idleTimeoutMs <= 0) {
        m_idleTimer.stop();
        return;
    }
    m_idleTimer.start(m_core.Options().idleTimeoutMs);
}

void FtpSession::OnIdleTimeout()
{
    if (IsClosing() || m_transfer.Active() || m_gate.IsHolding())
        return;
    Reply(Code(ReplyCode::ServiceNotAvailable), QStringLiteral("Timeout, closing control connection."));
    BeginClose(CloseCause::TimedOut);
}

void FtpSession::OnLoginTimeout()
{
    if (IsClosing() || m_state == State::Ready)
        return;
    if (m_state == State::CheckingLogin) {
        // The host is deciding this login: its answer ends the wait, not the clock.
        m_loginTimer.start(LoginDecisionRecheckMs);
        return;
    }
    Reply(Code(ReplyCode::ServiceNotAvailable), QStringLiteral("Login timeout, closing control connection."));
    BeginClose(CloseCause::TimedOut);
}

void FtpSession::MarkClosing(CloseCause cause)
{
    if (IsClosing()) {
        // A control connection lost meanwhile is what decides a running transfer's success.
        if (cause == CloseCause::ControlLost)
            m_closeCause = cause;
        return;
    }
    m_closeCause = cause;
    Enter(State::Closing);
}

void FtpSession::CloseNow()
{
    if (m_state == State::Closed)
        return;
    MarkClosing(CloseCause::Stop);
    if (m_transfer.Active()) {
        m_transfer.Worker().Abort();
        m_transfer.Worker().Join();
        OnTransferFinished(m_transfer.Worker().Outcome());
        if (m_state == State::Closed)
            return;
    }
    if (m_handlerDepth > 0) {
        // Stopped from inside one of this session's handlers (a nested event loop): the
        // session ends, with its Disconnected, once that handler has returned.
        m_socket->abort();
        return;
    }
    FinishClose();
}

void FtpSession::DisconnectByServer()
{
    if (IsClosing())
        return;
    Reply(Code(ReplyCode::ServiceNotAvailable), QStringLiteral("Connection closed by the server."));
    // A transfer cut here must not count as delivered, even when its last byte had just arrived.
    BeginClose(CloseCause::ServerCut);
}

void FtpSession::BeginClose(CloseCause cause)
{
    const bool wasClosing = IsClosing();
    MarkClosing(cause);
    if (wasClosing)
        return;
    if (m_transfer.Active()) {
        // The worker's end arrives as an event; TransferComplete and the close follow it.
        m_transfer.Worker().Abort();
        return;
    }
    FinishClose();
}

void FtpSession::FinishClose()
{
    if (m_state != State::Closing || m_handlerDepth > 0)
        return;
    Enter(State::Closed);
    ClosePassive();
    CallHandler([this](FtpEventHandler& h) { h.Disconnected(*m_user); });
    {
        std::lock_guard lock(m_link->mutex);
        m_link->session = nullptr;
    }
    CloseControlTls();
    // The socket outlives the session until its last reply (221, 421) has gone out.
    m_socket->disconnect(this);
    m_socket->setParent(&m_core);
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        QTimer::singleShot(CloseLingerMs, m_socket, &QTcpSocket::abort);
        m_socket->disconnectFromHost();
    } else {
        m_socket->deleteLater();
    }
    m_core.SessionFinished(this);
}

// ---- input -------------------------------------------------------------------------------

void FtpSession::Pump()
{
    if (m_state == State::Closed)
        return;
    while (!IsClosing() && m_reader.PendingLines() < MaxQueuedLines && m_socket->bytesAvailable() > 0)
        ReadSocket();
    ProcessInput();
}

bool FtpSession::IsUrgent(const QByteArray& line) const
{
    const std::optional<FtpCommand> command = FtpCommand::Parse(line);
    return command && (command->verb == u"ABOR" || command->verb == u"STAT");
}

void FtpSession::ProcessInput()
{
    while (m_handlerDepth == 0 && !IsClosing() && m_reader.HasLine()) {
        if (m_gate.IsHolding() || m_state == State::RefusingLogin ||
            m_socket->bytesToWrite() > MaxUnsentReplyBytes)
            return;
        // During a transfer only ABOR and STAT are answered at once; the rest wait. A QUIT
        // waits too: the transfer ends and gets its reply before the connection closes, so a
        // client quitting right after its upload does not lose the data still in flight.
        if (m_transfer.Active() && !IsUrgent(m_reader.PeekLine().text))
            return;
        Execute(m_reader.TakeLine());
        if (!IsClosing() && m_socket->bytesAvailable() > 0 && m_reader.PendingLines() < MaxQueuedLines)
            ReadSocket();
    }
}

void FtpSession::Execute(const CommandLineReader::Line& line)
{
    RestartIdle();
    if (line.overlong) {
        Reply(Code(ReplyCode::SyntaxError), QStringLiteral("Command line too long."));
        return;
    }
    const std::optional<FtpCommand> command = FtpCommand::Parse(line.text);
    if (!command) {
        if (!line.text.isEmpty())
            Reply(Code(ReplyCode::SyntaxError), QStringLiteral("Syntax error, command unrecognized."));
        return;
    }
    const auto it = Commands().constFind(command->verb);
    if (it == Commands().cend()) {
        Reply(Code(ReplyCode::NotImplemented), QStringLiteral("Command not implemented."));
        return;
    }
    if (m_state != State::Ready && !it->beforeLogin) {
        Reply(Code(ReplyCode::NotLoggedIn), QStringLiteral("Please login with USER and PASS."));
        return;
    }
    if (!TlsAllows(command->verb, command->argument))
        return;
    if (it->needsArgument && command->argument.trimmed().isEmpty()) {
        Reply(Code(ReplyCode::ArgumentSyntaxError),
              QStringLiteral("Syntax error in parameters or arguments."));
        return;
    }
    if (command->verb != u"RNTO")
        m_renameFrom.clear();
    (this->*(it->fn))(command->argument);
}

// ---- replies -----------------------------------------------------------------------------

void FtpSession::Reply(int code, const QString& text)
{
    Send(QString::number(code) + u' ' + text + QStringLiteral("\r\n"));
}

void FtpSession::ReplyLines(int code, const QStringList& lines, const QString& last)
{
    QString text =
        QString::number(code) + u'-' + (lines.isEmpty() ? QString() : lines.first()) + QStringLiteral("\r\n");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // RFC 959: an inner line must not look like the last one.
        const QString& line = lines[i];
        text += (line.isEmpty() || line.front().isDigit() ? u' ' + line : line) + QStringLiteral("\r\n");
    }
    Send(text + QString::number(code) + u' ' + last + QStringLiteral("\r\n"));
}

void FtpSession::Send(QString text)
{
    if (m_state == State::Closed)
        return;
    // The host may hold a reply until work of its own is done; replies after it keep their order.
    bool hold = false;
    {
        const ReplyGate::Window window(m_gate, !m_gate.IsHolding() && !m_transfer.Active());
        CallHandler([&](FtpEventHandler& h) { h.Response(*m_user, text); });
        hold = window.Requested() && !IsClosing();
    }
    if (hold) {
        m_gate.Hold(ReplyGate::Held::Reply);
        m_idleTimer.stop();
    }
    if (m_gate.Holding() == ReplyGate::Held::Reply)
        m_gate.Buffer(text.toUtf8());
    else
        WriteOut(text.toUtf8());
}

// ---- deferral ----------------------------------------------------------------------------

std::shared_ptr<Deferral> FtpSession::Defer()
{
    return m_gate.Defer(m_link);
}

void FtpSession::ResumeDeferred(quint64 serial, int action)
{
    if (m_state == State::Closed)
        return;
    const ReplyGate::Held held = m_gate.Release(serial);
    if (held == ReplyGate::Held::None)
        return;
    if (held == ReplyGate::Held::FinalReply)
        HandOverReceived();
    if (IsClosing()) {
        FinishClose();
        return;
    }
    switch (held) {
    case ReplyGate::Held::LoginAnswer:
        FinishLogin(action);
        break;
    case ReplyGate::Held::Reply:
        WriteOut(m_gate.TakeBuffered());
        if (const std::function<void()> then = m_gate.TakeAfterRelease())
            then();
        break;
    case ReplyGate::Held::FinalReply:
        SendFinalReply();
        break;
    case ReplyGate::Held::None:
        break;
    }
    RestartIdle();
    ProcessInput();
}

// ---- login -------------------------------------------------------------------------------

void FtpSession::CmdUser(const QString& a)
{
    if (m_state == State::Ready) {
        Reply(Code(ReplyCode::NotLoggedIn), QStringLiteral("Can't change to another user."));
        return;
    }
    // SECURITY: the same answer for every name, so names cannot be probed.
    m_pendingLogin = a;
    Reply(Code(ReplyCode::NeedPassword), QStringLiteral("Please specify the password."));
}

void FtpSession::CmdPass(const QString& a)
{
    if (m_state == State::Ready) {
        Reply(Code(ReplyCode::LoggedIn), QStringLiteral("Already logged in."));
        return;
    }
    if (!m_pendingLogin) {
        Reply(Code(ReplyCode::BadSequence), QStringLiteral("Login with USER first."));
        return;
    }
    const QString login = *std::exchange(m_pendingLogin, std::nullopt);
    m_user->m_loginName = login;
    m_throttleKey = login;
    CallHandler([&](FtpEventHandler& h) { m_throttleKey = h.LoginThrottleKey(login); });
    // SECURITY: a locked-out address and account is refused without asking the host to check
    // it, so a password flood cannot go on at the host's expense; the host only hears of it.
    if (m_core.Guard().IsLockedOut(m_peerText, m_throttleKey)) {
        CallHandler([&](FtpEventHandler& h) { h.LoginLockedOut(*m_user, login); });
        // Not a failure of its own: a device that keeps retrying must not keep its lockout
        // going. It still counts toward closing this connection.
        ++m_loginFailures;
        if (!IsClosing())
            RefuseAfterDelay(LoginRefusal::LockedOut);
        return;
    }
    int action = LoginAction::Refuse;
    bool deferred = false;
    {
        const ReplyGate::Window window(m_gate, true);
        CallHandler([&](FtpEventHandler& h) { h.LoginPassword(*m_user, login, a, action); });
        deferred = window.Requested();
    }
    if (IsClosing())
        return;
    if (deferred) {
        m_gate.Hold(ReplyGate::Held::LoginAnswer);
        Enter(State::CheckingLogin);
        return;
    }
    FinishLogin(action);
}

void FtpSession::FinishLogin(int action)
{
    if (action == LoginAction::Accept) {
        m_core.Guard().RecordSuccess(m_peerText, m_throttleKey);
        Enter(State::Ready);
        m_cwd = QStringLiteral("/");
        CallHandler([this](FtpEventHandler& h) { h.LoginAccepted(*m_user); });
        Reply(Code(ReplyCode::LoggedIn), QStringLiteral("Login successful."));
        return;
    }
    const LoginRefusal why = action == LoginAction::RefuseTemporarily  ? LoginRefusal::Unavailable
                             : action == LoginAction::RefuseNotCounted ? LoginRefusal::NotCounted
                                                                       : LoginRefusal::Credentials;
    if (why == LoginRefusal::Credentials) {
        m_core.Guard().RecordFailure(m_peerText, m_throttleKey);
        ++m_loginFailures;
    }
    RefuseAfterDelay(why);
}

void FtpSession::RefuseAfterDelay(LoginRefusal why)
{
    m_refusal = why;
    Enter(State::RefusingLogin);
}

void FtpSession::OnLoginDelayElapsed()
{
    if (m_state != State::RefusingLogin)
        return;
    Enter(State::AwaitingLogin);
    CallHandler([this](FtpEventHandler& h) { h.LoginRefused(*m_user, m_refusal); });
    if (m_refusal == LoginRefusal::Unavailable) {
        Reply(Code(ReplyCode::ServiceNotAvailable),
              QStringLiteral("Service not available, try again later. Closing control connection."));
        BeginClose(CloseCause::Refused);
        return;
    }
    Reply(Code(ReplyCode::NotLoggedIn), QStringLiteral("Login incorrect."));
    const int limit = m_core.Options().maxLoginFailuresPerConnection;
    if (limit > 0 && m_loginFailures >= limit) {
        BeginClose(CloseCause::Refused);
        return;
    }
    RestartIdle();
    ProcessInput();
}

// ---- simple commands ---------------------------------------------------------------------

void FtpSession::CmdQuit(const QString&)
{
    Reply(Code(ReplyCode::ClosingControl), QStringLiteral("Goodbye."));
    BeginClose(CloseCause::Client);
}

void FtpSession::CmdNoop(const QString&)
{
    Reply(Code(ReplyCode::CommandOk), QStringLiteral("NOOP ok."));
}

void FtpSession::CmdSyst(const QString&)
{
    Reply(Code(ReplyCode::SystemType), QStringLiteral("UNIX Type: L8"));
}

void FtpSession::CmdFeat(const QString&)
{
    QStringList lines{QStringLiteral("Features:"),
                      QStringLiteral(" EPRT"),
                      QStringLiteral(" EPSV"),
                      QStringLiteral(" MDTM"),
                      QStringLiteral(" MLST type*;size*;modify*;perm*;"),
                      QStringLiteral(" PASV"),
                      QStringLiteral(" REST STREAM"),
                      QStringLiteral(" SIZE"),
                      QStringLiteral(" TVFS"),
                      QStringLiteral(" UTF8")};
    if (TlsOffered())
        lines << QStringLiteral(" AUTH TLS") << QStringLiteral(" PBSZ") << QStringLiteral(" PROT");
    ReplyLines(Code(ReplyCode::SystemStatus), lines, QStringLiteral("End"));
}

void FtpSession::CmdOpts(const QString& a)
{
    const QString option = a.trimmed().toUpper();
    if (option == u"UTF8 ON" || option == u"UTF8" || option == u"UTF-8 ON") {
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("Always in UTF8 mode."));
        return;
    }
    if (option.startsWith(u"MLST")) {
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("MLST OPTS type;size;modify;perm;"));
        return;
    }
    Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Option not understood."));
}

void FtpSession::CmdHelp(const QString&)
{
    // The command table never changes: its sorted list is made once.
    static const QStringList lines = [] {
        QStringList names = Commands().keys();
        names.sort();
        QStringList result{QStringLiteral("The following commands are recognized.")};
        for (qsizetype i = 0; i < names.size(); i += 10)
            result.append(u' ' + names.mid(i, 10).join(u' '));
        return result;
    }();
    ReplyLines(Code(ReplyCode::HelpMessage), lines, QStringLiteral("Help OK."));
}

void FtpSession::CmdType(const QString& a)
{
    const QString type = a.trimmed().toUpper();
    if (type == u"I" || type == u"L 8" || type == u"L8") {
        m_options.binary = true;
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("Switching to Binary mode."));
    } else if (type == u"A" || type == u"A N") {
        // Files travel unchanged in either type; only the announcement differs.
        m_options.binary = false;
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("Switching to ASCII mode."));
    } else {
        Reply(Code(ReplyCode::ParameterNotImplemented), QStringLiteral("Unrecognised TYPE command."));
    }
}

void FtpSession::CmdMode(const QString& a)
{
    if (a.trimmed().compare(u"S", Qt::CaseInsensitive) == 0)
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("Mode set to S."));
    else
        Reply(Code(ReplyCode::ParameterNotImplemented), QStringLiteral("Bad MODE command."));
}

void FtpSession::CmdStru(const QString& a)
{
    if (a.trimmed().compare(u"F", Qt::CaseInsensitive) == 0)
        Reply(Code(ReplyCode::CommandOk), QStringLiteral("Structure set to F."));
    else
        Reply(Code(ReplyCode::ParameterNotImplemented), QStringLiteral("Bad STRU command."));
}

void FtpSession::CmdAllo(const QString&)
{
    Reply(Code(ReplyCode::CommandSuperfluous), QStringLiteral("ALLO command ignored."));
}

void FtpSession::CmdRest(const QString& a)
{
    bool ok = false;
    const qint64 offset = a.trimmed().toLongLong(&ok);
    if (!ok || offset < 0) {
        Reply(Code(ReplyCode::ArgumentSyntaxError), QStringLiteral("Bad REST parameter."));
        return;
    }
    m_restOffset = offset;
    Reply(Code(ReplyCode::PendingFurtherInfo),
          QStringLiteral("Restart position accepted (") + QString::number(offset) + QStringLiteral(")."));
}

} // namespace ftpd

#pragma once

#include "CommandLineReader.h"
#include "DataTarget.h"
#include "LoginAction.h"
#include "PathJail.h"
#include "ReceivingFile.h"
#include "ReplyGate.h"
#include "SessionTransfer.h"
#include "TlsPolicy.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace ftpd {

class ControlTls;
class Deferral;
class FtpEventHandler;
namespace DirectoryListing {
enum class Format;
}
class FtpUser;
class ServerCore;
class TlsContext;
struct FtpCommand;
struct SessionLink;

// One control connection: reads commands, answers them, runs its data transfers on a worker
// and calls the host's handler (always on the server's thread).
class FtpSession final : public QObject
{
    Q_OBJECT
public:
    // implicitTls: TLS from the first byte (the implicit FTPS port), data protected from the start.
    FtpSession(ServerCore& core, QTcpSocket* socket, bool implicitTls);
    ~FtpSession() override;

    FtpUser& User() { return *m_user; }
    QString PeerAddressText() const { return m_peerText; }

    void Begin();
    // Ends the connection now (server stop): a running transfer fails, events fire.
    void CloseNow();
    // Ends the connection for the server's operator (FtpUser::Disconnect()).
    void DisconnectByServer();
    qint64 TransferredBytes() const { return m_transfer.Worker().BytesSoFar(); }

    std::shared_ptr<Deferral> Defer();
    void ResumeDeferred(quint64 serial, int action);

private:
    using CommandFn = void (FtpSession::*)(const QString& argument);
    struct CommandInfo
    {
        CommandFn fn;
        bool beforeLogin;
        bool needsArgument;
    };
    // The connection's life. Every change goes through Enter(), which knows the allowed steps:
    //   AwaitingLogin --PASS, the host defers its answer--> CheckingLogin
    //   AwaitingLogin / CheckingLogin --accepted--> Ready
    //   AwaitingLogin / CheckingLogin --refused--> RefusingLogin --delay over--> AwaitingLogin
    //   any of these --QUIT, time-out, 421, connection lost, server stop--> Closing
    //   Closing --no transfer running, no handler on the stack--> Closed (Disconnected fired)
    enum class State
    {
        AwaitingLogin,
        CheckingLogin,
        RefusingLogin,
        Ready,
        Closing,
        Closed
    };
    // Why the session is closing; a transfer cut by the server or by the loss of the control
    // connection is never reported successful.
    enum class CloseCause
    {
        None,
        Client,
        ControlLost,
        ServerCut,
        TimedOut,
        Refused,
        Stop
    };
    // What the client chose for its transfers.
    struct SessionOptions
    {
        bool binary = false;
        bool epsvAll = false;
    };

    // What one read of the control socket takes at most.
    static constexpr qint64 ControlReadBytes = 4096;

    static const QHash<QString, CommandInfo>& Commands();

    void Pump();
    void ProcessInput();
    bool IsUrgent(const QByteArray& line) const;
    void Execute(const CommandLineReader::Line& line);
    void Reply(int code, const QString& text);
    void ReplyLines(int code, const QStringList& lines, const QString& last);
    void Send(QString text);
    void CallHandler(const std::function<void(FtpEventHandler&)>& call);
    void Enter(State next);
    bool IsClosing() const { return m_state == State::Closing || m_state == State::Closed; }
    void RestartIdle();
    // A closing session takes no more commands and waits for nothing.
    void MarkClosing(CloseCause cause);
    void BeginClose(CloseCause cause);
    void FinishClose();
    void OnIdleTimeout();
    void OnLoginTimeout();
    void Greet();

    void FinishLogin(int action);
    void RefuseAfterDelay(LoginRefusal why);
    void OnLoginDelayElapsed();

    // File access
    bool ResolveOrRefuse(const QString& argument, PathJail::Result* result, bool reportWithFilePath = false);
    // size: bytes a download is to send, -1 when not known.
    void StartTransfer(TransferJob job, bool isFile, const QString& announce, qint64 size = -1);
    bool HasDataTarget() const;
    // Timeouts, buffer, TLS and the data connection (passive listener or active address) of a job.
    void SetUpConnection(TransferJob& job);
    // Closes the passive listener, and the protected connection prepared on it.
    void ClosePassive();
    void OnTransferFinished(const TransferOutcome& outcome);
    void ReportProgress();
    void SendFinalReply();
    // The upload's file takes its name once the host is done with the transfer's end.
    void HandOverReceived();
    void Store(const QString& argument, bool append, bool unique);
    void ListCommon(const QString& argument, DirectoryListing::Format kind);
    // False when no listener could be opened; the refusal has been sent then.
    bool OpenPassive(QHostAddress* announced, quint16* port);
    bool AcceptActive(const QHostAddress& address, int port);

    // Commands
    void CmdUser(const QString& a);
    void CmdPass(const QString& a);
    void CmdQuit(const QString& a);
    void CmdNoop(const QString& a);
    void CmdSyst(const QString& a);
    void CmdFeat(const QString& a);
    void CmdOpts(const QString& a);
    void CmdHelp(const QString& a);
    void CmdStat(const QString& a);
    void CmdPwd(const QString& a);
    void CmdCwd(const QString& a);
    void CmdCdup(const QString& a);
    void CmdType(const QString& a);
    void CmdMode(const QString& a);
    void CmdStru(const QString& a);
    void CmdPasv(const QString& a);
    void CmdEpsv(const QString& a);
    void CmdPort(const QString& a);
    void CmdEprt(const QString& a);
    void CmdList(const QString& a);
    void CmdNlst(const QString& a);
    void CmdMlsd(const QString& a);
    void CmdMlst(const QString& a);
    void CmdSize(const QString& a);
    void CmdMdtm(const QString& a);
    void CmdRetr(const QString& a);
    void CmdStor(const QString& a);
    void CmdStou(const QString& a);
    void CmdAppe(const QString& a);
    void CmdRest(const QString& a);
    void CmdAbor(const QString& a);
    void CmdDele(const QString& a);
    void CmdMkd(const QString& a);
    void CmdRmd(const QString& a);
    void CmdRnfr(const QString& a);
    void CmdRnto(const QString& a);
    void CmdAllo(const QString& a);

    // TLS (explicit FTPS)
    void CmdAuth(const QString& a);
    void CmdPbsz(const QString& a);
    void CmdProt(const QString& a);
    void CmdCcc(const QString& a);
    bool TlsOffered() const;
    // False when the policy refuses this command now; the refusal has been sent then.
    bool TlsAllows(const QString& verb, const QString& argument);
    void StartControlTls();
    void CloseControlTls();
    // Reads one piece from the socket into the command reader, through TLS when it is on.
    void ReadSocket();
    // Writes reply bytes to the socket, through TLS when it is on.
    void WriteOut(const QByteArray& bytes);
    void FlushTls();
    void ProtectJob(TransferJob& job) const;
    void PrepareProtectedConnection();
    void ReportTls(TlsRefusal refusal, const QString& detail);

    ServerCore& m_core;
    QTcpSocket* m_socket;
    FtpUser* m_user;
    std::shared_ptr<SessionLink> m_link;
    CommandLineReader m_reader;
    QHostAddress m_peer;
    QHostAddress m_local;
    QString m_peerText;
    QTimer m_idleTimer;
    QTimer m_loginTimer;
    QTimer m_loginDelay;

    State m_state = State::AwaitingLogin;
    CloseCause m_closeCause = CloseCause::None;
    QString m_cwd = QStringLiteral("/");
    // The name of the last USER, until its PASS.
    std::optional<QString> m_pendingLogin;
    // The handler's key for the login being decided (see LoginGuard).
    QString m_throttleKey;
    // Refused credentials on this connection.
    int m_loginFailures = 0;
    // Why the login waiting out its delay was refused.
    LoginRefusal m_refusal = LoginRefusal::Credentials;
    SessionOptions m_options;
    qint64 m_restOffset = 0;
    QString m_renameFrom;

    // The server's TLS settings when this connection was made.
    std::shared_ptr<const TlsContext> m_tlsContext;
    TlsPolicy m_tlsPolicy;
    std::unique_ptr<ControlTls> m_tls;
    // Ties this connection's TLS sessions to it; its data connections must resume them.
    QByteArray m_tlsSessionContext;
    // Implicit FTPS: the greeting goes out once the handshake is done.
    bool m_implicitTls = false;

    DataTarget m_dataTarget;

    SessionTransfer m_transfer;
    ReceivingFile m_receiving;
    ReplyGate m_gate;
    int m_handlerDepth = 0;
};

} // namespace ftpd

#include "FtpService.h"

#include "DataPacket.h"
#include "FtpGuard.h"
#include "FtpServerControl.h"
#include "LoginHandler.h"
#include "ResponseHandler.h"
#include "TlsRefusalLine.h"
#include "TransferHandler.h"
#include "UnpackRecovery.h"

#include "agents/MailboxFolders.h"
#include "archive/UnpackStaging.h"

#include "ftpd/FtpServer.h"
#include "ftpd/FtpUser.h"
#include "ftpd/HiddenNames.h"
#include "host/HostContext.h"

#include <stdexcept>

namespace {

// The end-to-end tests shorten the engine's waits through these variables (milliseconds), so they
// do not spend their time on them. Only the environment reaches them, never the settings an
// office edits; they can only shorten a wait, and the log says so.
struct TestShortening
{
    const char* variable;
    int ftpd::FtpOptions::*field;
    // The least value taken (for the login time-out 0 would mean none, a longer wait).
    int least;
    const char* line; // %1 the value, %2 the variable
};
constexpr TestShortening TestShortenings[] = {
    {"VELMARIS_TEST_LOGIN_DELAY_MS", &ftpd::FtpOptions::failedLoginDelayMs, 0,
     "Ritardo dopo un login rifiutato ridotto a %1 ms per le prove (%2)"},
    {"VELMARIS_TEST_LOGIN_TIMEOUT_MS", &ftpd::FtpOptions::loginTimeoutMs, 1,
     "Tempo per il login ridotto a %1 ms per le prove (%2)"},
};

ftpd::FtpOptions EngineOptions(HostContext& context)
{
    ftpd::FtpOptions options;
    for (const TestShortening& shortening : TestShortenings) {
        if (!qEnvironmentVariableIsSet(shortening.variable))
            continue;
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(shortening.variable, &ok);
        int& field = options.*shortening.field;
        if (ok && value >= shortening.least && value < field) {
            field = value;
            context.LogLine(
                QString::fromUtf8(shortening.line).arg(value).arg(QLatin1String(shortening.variable)));
        }
    }
    return options;
}

} // namespace

FtpService::FtpService(HostContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_log(FtpLog(context)), m_connections(context),
      m_history(context, m_connections), m_queues(m_log), m_passwords(m_log),
      m_login(std::make_unique<LoginHandler>(
          LoginHandler::Parts{context, m_passwords, m_queues, m_packets, m_receiving, m_notes},
          [this](const QString& text) { emit agentConnected(text); })),
      m_transfers(std::make_unique<TransferHandler>(SharedParts(), m_connections)),
      m_responses(std::make_unique<ResponseHandler>(SharedParts()))
{
}

FtpService::~FtpService() = default;

HandlerParts FtpService::SharedParts()
{
    return {m_context, m_queues, m_packets, m_receiving, m_notes, m_busy};
}

void FtpService::CreateServer()
{
    if (m_server)
        return;
    // Queued ahead of any device's work: each mailbox's comes after its own recovery.
    RecoverInterruptedUnpackings(m_context, m_queues, m_context.state().UsersPath);
    m_server = std::make_unique<ftpd::FtpServer>(static_cast<ftpd::FtpEventHandler*>(this),
                                                 EngineOptions(m_context));
    // The packets kept for the office and the unpackings under way sit in the mailbox, which is
    // the device's root: the device must neither see nor touch them.
    m_server->SetHiddenNames(
        ftpd::HiddenNames({MailboxFolders::Kept, UnpackStaging::FolderPrefix + QLatin1Char('*')}));
    m_control = std::make_unique<FtpServerControl>(m_context, *m_server);
    connect(m_control.get(), &FtpServerControl::marksChanged, this, &FtpService::marksChanged);
}

ftpd::FtpServer& FtpService::FtpD()
{
    if (!m_server)
        throw std::logic_error("il server FTP non è stato creato");
    return *m_server;
}

FtpServerControl& FtpService::control()
{
    if (!m_control)
        throw std::logic_error("il server FTP non è stato creato");
    return *m_control;
}

FtpMenuMarks FtpService::marks() const
{
    return m_control ? m_control->marks() : FtpMenuMarks{};
}

ConnectionsMonitor& FtpService::connections()
{
    return m_connections;
}

template <typename Handler> void FtpService::Guarded(Handler handler)
{
    RunFtpGuarded(m_log, handler);
}

void FtpService::mnuStartFTP_Click()
{
    Guarded([this] { control().mnuStartFTP_Click(); });
}

void FtpService::mnuStopFTP_Click()
{
    Guarded([this] { control().mnuStopFTP_Click(); });
}

void FtpService::mnuPopStartFTP_Click()
{
    Guarded([this] { control().mnuPopStartFTP_Click(); });
}

void FtpService::mnuPopStopFTP_Click()
{
    Guarded([this] { control().mnuPopStopFTP_Click(); });
}

void FtpService::FtpD_LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                                    int& action)
{
    m_login->FtpD_LoginPassword(user, login, password, action);
}

void FtpService::FtpD_TransferComplete(ftpd::FtpUser& user, bool successful)
{
    m_transfers->FtpD_TransferComplete(user, successful);
}

void FtpService::FtpD_Disconnected(ftpd::FtpUser& user)
{
    m_responses->FtpD_Disconnected(user);
}

void FtpService::FtpD_Response(ftpd::FtpUser& user, QString& resLine)
{
    m_responses->FtpD_Response(user, resLine);
}

void FtpService::FtpD_LoginLockedOut(ftpd::FtpUser& user, const QString& login)
{
    m_login->FtpD_LoginLockedOut(user, login);
}

void FtpService::LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                               int& action)
{
    // A login the handler could not decide is refused, without counting against the agent:
    // the fault is the host's.
    action = ftpd::LoginAction::RefuseNotCounted;
    Guarded([&] { connections().LoginTried(user, login); });
    Guarded([&] { FtpD_LoginPassword(user, login, password, action); });
}

void FtpService::TransferComplete(ftpd::FtpUser& user, bool successful)
{
    Guarded([&] { connections().TransferComplete(user, successful); });
    Guarded([&] { FtpD_TransferComplete(user, successful); });
}

void FtpService::Disconnected(ftpd::FtpUser& user)
{
    Guarded([&] { FtpD_Disconnected(user); });
    Guarded([&] { connections().Disconnected(user); });
}

void FtpService::Response(ftpd::FtpUser& user, QString& resLine)
{
    Guarded([&] { FtpD_Response(user, resLine); });
}

void FtpService::LoginAccepted(ftpd::FtpUser& user)
{
    Guarded([&] { connections().LoginAccepted(user); });
}

void FtpService::LoginRefused(ftpd::FtpUser& user, ftpd::LoginRefusal why)
{
    // A device refused has not synchronised, whatever the reason; one the host could not serve
    // (421) was not refused for itself, and leaves no outcome.
    if (why != ftpd::LoginRefusal::Unavailable)
        Guarded([&] { connections().LoginRefused(user); });
}

void FtpService::TransferReplied(ftpd::FtpUser& user)
{
    Guarded([&] { connections().TransferReplied(user); });
}

QString FtpService::LoginThrottleKey(const QString& login) const
{
    return LoginHandler::ThrottleKey(login);
}

void FtpService::LoginLockedOut(ftpd::FtpUser& user, const QString& login)
{
    Guarded([&] { connections().LoginTried(user, login); });
    Guarded([&] { FtpD_LoginLockedOut(user, login); });
}

void FtpService::TlsRefused(ftpd::FtpUser& user, ftpd::TlsRefusal refusal, const QString& detail)
{
    Guarded([&] {
        const std::optional<AgentLogin> login = m_notes.Login(&user);
        const QString code = login ? login->code : AgentLogin::Parse(user.LoginName()).code;
        const QString line = TlsRefusalLine(user.RemoteIP(), code, refusal, detail);
        // A device whose program cannot resume the session fails every protected transfer: the
        // operator is alerted once per agent, the log keeps every refusal.
        if (refusal == ftpd::TlsRefusal::DataSessionNotResumed &&
            m_notResumedAlerted.insert(code.toUpper()).second)
            m_context.TrayAlert(line);
        else
            m_context.LogLine(line);
    });
}

void FtpService::ConnectionsRefused(const QString& address, int refused)
{
    Guarded([&] {
        const ftpd::FtpOptions& options = FtpD().Options();
        m_context.LogLine(QStringLiteral("Connessioni da %1 rifiutate: %2 (limite di %3 per indirizzo, %4 in "
                                         "tutto)")
                              .arg(address)
                              .arg(refused)
                              .arg(options.maxConnectionsPerAddress)
                              .arg(options.maxConnections));
    });
}

void FtpService::Connected(ftpd::FtpUser& user)
{
    Guarded([&] { connections().Connected(user); });
}

void FtpService::TransferStarted(ftpd::FtpUser& user)
{
    Guarded([&] { connections().TransferStarted(user); });
}

void FtpService::TransferProgress(ftpd::FtpUser& user, qint64 bytes)
{
    Guarded([&] { connections().TransferProgress(user, bytes); });
}

void FtpService::EncryptionChanged(ftpd::FtpUser& user)
{
    Guarded([&] { connections().EncryptionChanged(user); });
}

void FtpService::PassivePortsExhausted(ftpd::FtpUser&, int minPort, int maxPort)
{
    // The operator learns that the range forwarded on the router is too small for the devices.
    Guarded([&] {
        m_context.LogLine(QStringLiteral("Porte passive esaurite (%1-%2)").arg(minPort).arg(maxPort));
    });
}

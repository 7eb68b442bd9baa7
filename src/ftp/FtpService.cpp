#include "FtpService.h"

#include "DataPacket.h"
#include "FtpServerControl.h"
#include "FtpWork.h"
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

// The end-to-end tests shorten the delay after a refused login through this variable
// (milliseconds), so they do not spend their time waiting on it. Only the environment reaches it,
// never the settings an office edits; it can only shorten the delay, and the log says so.
constexpr const char* TestLoginDelayVariable = "VELMARIS_TEST_LOGIN_DELAY_MS";

ftpd::FtpOptions EngineOptions(HostContext& context)
{
    ftpd::FtpOptions options;
    if (!qEnvironmentVariableIsSet(TestLoginDelayVariable))
        return options;
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue(TestLoginDelayVariable, &ok);
    if (ok && delay >= 0 && delay < options.failedLoginDelayMs) {
        options.failedLoginDelayMs = delay;
        context.LogLine(QStringLiteral("Ritardo dopo un login rifiutato ridotto a %1 ms per le prove (%2)")
                            .arg(delay)
                            .arg(QLatin1String(TestLoginDelayVariable)));
    }
    return options;
}

} // namespace

FtpService::FtpService(HostContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_work(std::make_unique<FtpWork>(context)),
      m_login(std::make_unique<LoginHandler>(*m_work,
                                             [this](const QString& text) { emit agentConnected(text); })),
      m_transfers(std::make_unique<TransferHandler>(*m_work)),
      m_responses(std::make_unique<ResponseHandler>(*m_work))
{
}

FtpService::~FtpService() = default;

void FtpService::CreateServer()
{
    if (m_server)
        return;
    // Queued ahead of any device's work: each mailbox's comes after its own recovery.
    RecoverInterruptedUnpackings(*m_work, m_context.state().UsersPath);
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
    return m_work->connections();
}

template <typename Handler> void FtpService::Guarded(Handler handler)
{
    try {
        handler();
    } catch (...) {
        m_work->LogFailure(std::current_exception());
    }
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
    Guarded([&] { connections().Response(user, resLine); });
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
    Guarded([&] { m_context.LogLine(TlsRefusalLine(user.RemoteIP(), refusal, detail)); });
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

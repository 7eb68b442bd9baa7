#include "LoginHandler.h"

#include "AddressRules.h"
#include "ImagesPacket.h"
#include "MailboxQueues.h"
#include "OutboxPacket.h"
#include "PacketCache.h"
#include "PasswordChecks.h"
#include "ReceivingMarks.h"
#include "RemoveFile.h"
#include "SessionNotes.h"

#include "agents/AgentsDatabase.h"
#include "agents/MailboxPaths.h"
#include "agents/PasswordHash.h"
#include "flags/FlagsFile.h"
#include "ftpd/Deferral.h"
#include "ftpd/FtpUser.h"
#include "ftpd/LoginAction.h"
#include "host/HostContext.h"
#include "util/FileSystemUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// What the packet job needs, copied on the UI thread.
struct LoginJob
{
    QString code;
    MailboxPaths paths;
    QString flags;
    bool sendFlags = false;
    bool expSinc = false;
    bool imageLogin = false;
    // The name of a file another session is receiving, empty for any other file.
    std::function<QString(const QString& path)> receiving;
    // The packet last built in temp, asked when the job runs: an earlier login's job may have
    // built it since this one was queued.
    std::function<std::shared_ptr<const OutboxPacket::Manifest>()> builtPacket;
};

// Empties temp but for the files another connection of the agent is still receiving: deleting
// them would lose an upload the device is then told arrived. A packet still current stays too.
void EmptyTemp(const LoginJob& job, const LogFn& log, bool keepPacket)
{
    const QString packet = job.paths.temp + u'/' + QLatin1String(OutboxPacket::PacketName);
    EmptyFolder(job.paths.temp, QStringLiteral("*.*"),
                [&job, &log, &packet, keepPacket](const QString& path) {
                    if (keepPacket && path == packet)
                        return true;
                    const QString name = job.receiving(path);
                    if (name.isEmpty())
                        return false;
                    log(name + QStringLiteral(" in arrivo da un'altra connessione di ") + job.code +
                        QStringLiteral(": lasciato in Temp"));
                    return true;
                });
}

// A folder of the mailbox that has gone is made again, as an upload makes a missing inbox.
void EnsureFolder(const QString& path)
{
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw std::runtime_error("impossibile creare la cartella " + path.toStdString());
}

OutboxPacket::Manifest PrepareMailbox(const LoginJob& job, const LogFn& log)
{
    EnsureFolder(job.paths.outbox);
    EnsureFolder(job.paths.temp);
    if (job.expSinc && QFileInfo(job.paths.lockFile).isFile())
        RemoveFile(job.paths.lockFile);
    if (!job.flags.isEmpty() && job.sendFlags && !WriteFlagsFile(job.paths.outbox, job.flags))
        throw std::runtime_error("impossibile scrivere il file dei flag in " +
                                 job.paths.outbox.toStdString());
    // A burst of logins with nothing new for the device costs one build.
    const std::shared_ptr<const OutboxPacket::Manifest> built = job.builtPacket();
    const bool current = OutboxPacket::StillCurrent(job.paths, built.get());
    EmptyTemp(job, log, current);
    if (current)
        log(QStringLiteral("pktPC.zip invariato: non ricreato"));
    OutboxPacket::Manifest manifest = current ? *built : OutboxPacket::Build(job.paths, log);
    if (job.imageLogin)
        ImagesPacket::BuildFull(job.paths, log);
    return manifest;
}

} // namespace

void LoginHandler::FtpD_LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password,
                                      int& action)
{
    HostContext& context = m_parts.context;
    HostState& state = context.state();
    // Only a wrong agent code or password counts toward the server's lockout; a device retrying
    // while the host cannot take it must get in as soon as the host can.
    auto refuse = [&](const QString& message, int refusal = ftpd::LoginAction::RefuseNotCounted) {
        action = refusal;
        context.LogLine(message);
    };

    const QString remoteIP = user.RemoteIP();
    if (AddressRules::IsLocalDevice(remoteIP, state.ActiveLanIP))
        user.SetPassiveIP(state.ActiveLanIP);
    else if (AddressRules::IsUsableAddress(state.ActiveWanIP))
        user.SetPassiveIP(state.ActiveWanIP);

    const AgentLogin parsed = AgentLogin::Parse(login);
    LogDevice(remoteIP, parsed.code);

    if (state.Busy && state.CheckLckUser != 0)
        return refuse(QStringLiteral("Sistema occupato"));

    // The agents are looked up in memory, kept current with the file without ever waiting on it:
    // another program holding Users.mdb delays no device.
    action = ftpd::LoginAction::Refuse;
    std::shared_ptr<ftpd::Deferral> reply = user.Defer();
    auto looked = [this, checks = QPointer<PasswordChecks>(&m_parts.passwords), reply, parsed,
                   password](const AgentDirectory::Answer& found) {
        if (checks)
            AgentFound(reply, parsed, password, found);
        else
            reply->Resume(ftpd::LoginAction::RefuseNotCounted);
    };
    context.agents().directory().Lookup(parsed.code, std::move(looked));
}

void LoginHandler::AgentFound(const std::shared_ptr<ftpd::Deferral>& reply, const AgentLogin& login,
                              const QString& password, const AgentDirectory::Answer& found)
{
    if (!found.agent) {
        if (!found.current)
            return Unavailable(reply, login.code, found.problem);
        m_parts.context.LogLine(QStringLiteral("Agente non trovato"));
        reply->Resume(ftpd::LoginAction::Refuse);
        return;
    }
    // PBKDF2 takes a noticeable time: verify on a worker and answer PASS when done.
    m_parts.passwords.CheckPassword(
        [stored = found.agent->Password, password] { return PasswordHash::Matches(stored, password); },
        [this, checks = QPointer<PasswordChecks>(&m_parts.passwords), reply, login, agent = *found.agent,
         current = found.current, problem = found.problem](const JobOutcome<bool>& verified) {
            if (!checks)
                return reply->Resume(ftpd::LoginAction::RefuseNotCounted);
            if (verified.error.isEmpty() && !verified.value && !current)
                return Unavailable(reply, login.code, problem);
            PasswordChecked(reply, login, agent, verified);
        });
}

void LoginHandler::Unavailable(const std::shared_ptr<ftpd::Deferral>& reply, const QString& code,
                               const QString& problem)
{
    // The file changed and could not be read again: the agent or the password may be new there.
    // No proof of a wrong login, so nothing counts toward a lockout.
    m_parts.context.LogLine(
        QStringLiteral("Login di ") + code +
        QStringLiteral(" rifiutato: database degli agenti non leggibile") +
        (problem.isEmpty() ? QString() : QStringLiteral(" (") + problem + QLatin1Char(')')));
    reply->Resume(ftpd::LoginAction::RefuseTemporarily);
}

void LoginHandler::PasswordChecked(const std::shared_ptr<ftpd::Deferral>& reply, AgentLogin login,
                                   const AgentRecord& agent, const JobOutcome<bool>& verified)
{
    HostContext& context = m_parts.context;
    HostState& state = context.state();
    const QString& code = login.code;
    auto refuse = [&](const QString& message, bool alert, int refusal = ftpd::LoginAction::RefuseNotCounted) {
        if (alert)
            context.TrayAlert(message);
        else
            context.LogLine(message);
        reply->Resume(refusal);
    };
    if (!verified.error.isEmpty())
        return refuse(QStringLiteral("Login di ") + code + QStringLiteral(" rifiutato: ") + verified.error,
                      false, ftpd::LoginAction::RefuseTemporarily);
    if (!verified.value)
        return refuse(QStringLiteral("Password errata"), false, ftpd::LoginAction::Refuse);
    // A password the office wrote in clear works at once, and is stored hashed from now on.
    context.agents().UpgradePassword(agent);

    // The stored code names the mailbox, whatever letter case the device typed.
    login.mailbox = MailboxPaths::ForAgent(state.UsersPath, agent.Agente);
    const MailboxPaths& paths = login.mailbox;
    if (!FolderExists(paths.mailbox)) {
        // The alert keeps its short text; the line after it says which folder and what to do.
        refuse(QStringLiteral("Impossibile leggere UsersPath"), true);
        context.LogLine(
            QStringLiteral("Manca la cartella %1 dell'agente %2: crearla con \"Crea Box Agenti\" in "
                           "Settings, o controllare \"Users Path\"")
                .arg(paths.mailbox, agent.Agente));
        return;
    }
    if (state.CheckInBox != 0 && !FolderIsEmpty(paths.inbox))
        return refuse(code + QStringLiteral(": InBox pieno"), true);

    ftpd::FtpUser* user = reply->User();
    if (!user) {
        reply->Resume(ftpd::LoginAction::RefuseNotCounted); // the device left while its password was checked
        return;
    }
    context.LogLine(QStringLiteral("Autenticato ") + code);
    m_connected(code + QStringLiteral(" connesso"));
    user->SetHomeDir(paths.mailbox);
    m_parts.notes.NoteLogin(user, login);

    const LoginJob job{
        code,
        paths,
        agent.Flags,
        state.SendFlags != 0,
        state.ExpSinc != 0,
        login.suffix == AgentLogin::Suffix::Images,
        [marks = &m_parts.receiving](const QString& path) { return marks->ReceivingName(path); },
        [cache = &m_parts.packets, temp = paths.temp] { return cache->PacketContent(temp); }};
    // A device that leaves before its turn needs no packets; its next login builds them afresh.
    m_parts.queues.RunForSession(
        paths.mailbox, reply, [job, log = m_parts.queues.WorkerLog()] { return PrepareMailbox(job, log); },
        [this, reply, login](const JobOutcome<OutboxPacket::Manifest>& prepared) {
            MailboxPrepared(reply, login, prepared);
        });
}

void LoginHandler::MailboxPrepared(const std::shared_ptr<ftpd::Deferral>& reply, const AgentLogin& login,
                                   const JobOutcome<OutboxPacket::Manifest>& prepared)
{
    if (!prepared.error.isEmpty()) {
        // The host's side failed (a full disk, a folder that cannot be written): a failure of the
        // service for the device, never a wrong login.
        m_parts.context.LogLine(QStringLiteral("Login di ") + login.code + QStringLiteral(" rifiutato: ") +
                                prepared.error);
        if (ftpd::FtpUser* user = reply->User()) {
            user->SetHomeDir(QString());
            m_parts.notes.ForgetLogin(user);
        }
        reply->Resume(ftpd::LoginAction::RefuseTemporarily);
        return;
    }
    m_parts.packets.RememberPacket(login.mailbox.temp, prepared.value);
    reply->Resume(ftpd::LoginAction::Accept);
}

void LoginHandler::FtpD_LoginLockedOut(ftpd::FtpUser& user, const QString& login)
{
    LogDevice(user.RemoteIP(), AgentLogin::Parse(login).code);
    m_parts.context.LogLine(QStringLiteral("Troppi tentativi errati, accesso sospeso"));
}

QString LoginHandler::ThrottleKey(const QString& login)
{
    return AgentLogin::Parse(login).code;
}

void LoginHandler::LogDevice(const QString& remoteIP, const QString& code)
{
    m_parts.context.LogLine(remoteIP + QStringLiteral(" - Agente ") + code);
}

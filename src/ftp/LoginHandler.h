#pragma once

#include "AgentLogin.h"
#include "OutboxPacket.h"
#include "WorkerJob.h"

#include "agents/AgentDirectory.h"
#include "agents/AgentRecord.h"

#include <QString>

#include <functional>
#include <memory>

class HostContext;
class MailboxQueues;
class PacketCache;
class PasswordChecks;
class ReceivingMarks;
class SessionNotes;
namespace ftpd {
class Deferral;
class FtpUser;
} // namespace ftpd

// Decides a device's login and prepares what it is to download: the FTP root at the agent's
// mailbox, the flags file and the packets in temp. The password check and the packets run on
// worker threads; the answer to PASS waits for them, other devices do not.
// UI thread only.
class LoginHandler final
{
public:
    // The parts of the FTP service it uses; connected receives the balloon text of an accepted
    // login.
    struct Parts
    {
        HostContext& context;
        PasswordChecks& passwords;
        MailboxQueues& queues;
        PacketCache& packets;
        ReceivingMarks& receiving;
        SessionNotes& notes;
    };
    LoginHandler(const Parts& parts, std::function<void(const QString&)> connected)
        : m_parts(parts), m_connected(std::move(connected))
    {
    }

    void FtpD_LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password, int& action);
    // The server refused a login by itself after too many wrong passwords for that agent.
    void FtpD_LoginLockedOut(ftpd::FtpUser& user, const QString& login);
    // Wrong passwords are counted per agent: "A01", "a01/IMG" and "A01/OUT" share one count.
    static QString ThrottleKey(const QString& login);

private:
    void LogDevice(const QString& remoteIP, const QString& code);
    void AgentFound(const std::shared_ptr<ftpd::Deferral>& reply, const AgentLogin& login,
                    const QString& password, const AgentDirectory::Answer& found);
    void Unavailable(const std::shared_ptr<ftpd::Deferral>& reply, const QString& code,
                     const QString& problem);
    void PasswordChecked(const std::shared_ptr<ftpd::Deferral>& reply, AgentLogin login,
                         const AgentRecord& agent, const JobOutcome<bool>& verified);
    void MailboxPrepared(const std::shared_ptr<ftpd::Deferral>& reply, const AgentLogin& login,
                         const JobOutcome<OutboxPacket::Manifest>& prepared);

    Parts m_parts;
    std::function<void(const QString&)> m_connected;
};

#pragma once

#include "FtpWork.h"
#include "OutboxPacket.h"

#include "agents/AgentDirectory.h"
#include "agents/AgentRecord.h"

#include <QString>

#include <functional>
#include <memory>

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
    // connected receives the balloon text of an accepted login.
    LoginHandler(FtpWork& work, std::function<void(const QString&)> connected)
        : m_work(work), m_connected(std::move(connected))
    {
    }

    void FtpD_LoginPassword(ftpd::FtpUser& user, const QString& login, const QString& password, int& action);
    // The server refused a login by itself after too many wrong passwords for that agent.
    void FtpD_LoginLockedOut(ftpd::FtpUser& user, const QString& login);
    // Wrong passwords are counted per agent: "A01", "a01/IMG" and "A01/OUT" share one count.
    static QString ThrottleKey(const QString& login);

private:
    void LogDevice(const QString& remoteIP, const QString& code);
    void AgentFound(const std::shared_ptr<ftpd::Deferral>& reply, const QString& login,
                    const QString& password, const AgentDirectory::Answer& found);
    void Unavailable(const std::shared_ptr<ftpd::Deferral>& reply, const QString& code,
                     const QString& problem);
    void PasswordChecked(const std::shared_ptr<ftpd::Deferral>& reply, const QString& login,
                         const AgentRecord& agent, const FtpWork::Outcome<bool>& verified);
    void MailboxPrepared(const std::shared_ptr<ftpd::Deferral>& reply, const QString& code,
                         const QString& temp, const FtpWork::Outcome<OutboxPacket::Manifest>& prepared);

    FtpWork& m_work;
    std::function<void(const QString&)> m_connected;
};

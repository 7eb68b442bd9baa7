#pragma once

#include "AgentLogin.h"
#include "OutboxPacket.h"

#include <QHash>

#include <optional>

namespace ftpd {
class FtpUser;
}

// What the host keeps for each session while it lasts: the login it accepted, the packet it is
// downloading, and whether its next "226" is to become a refusal. UI thread only.
class SessionNotes final
{
public:
    // The login whose password was right, with its mailbox; none before.
    void NoteLogin(const ftpd::FtpUser* session, const AgentLogin& login);
    std::optional<AgentLogin> Login(const ftpd::FtpUser* session) const;
    void ForgetLogin(const ftpd::FtpUser* session);

    // The packet a session is downloading, from its start to its end.
    void NoteDelivery(const ftpd::FtpUser* session, const OutboxPacket::Delivery& delivery);
    std::optional<OutboxPacket::Delivery> TakeDelivery(const ftpd::FtpUser* session);

    // An upload the host could not secure: the session's next "226" becomes a refusal (452 for
    // lack of room, 451 otherwise), so the device keeps its data.
    enum class Refusal
    {
        None,
        LocalError,
        NoRoom
    };
    void RefuseConfirmation(const ftpd::FtpUser* session, bool noRoom);
    Refusal TakeRefusedConfirmation(const ftpd::FtpUser* session);

    // All of it goes when the session ends.
    void ForgetSession(const ftpd::FtpUser* session);

private:
    struct Notes
    {
        std::optional<AgentLogin> login;
        std::optional<OutboxPacket::Delivery> delivery;
        Refusal refusal = Refusal::None;
    };
    QHash<const ftpd::FtpUser*, Notes> m_sessions;
};

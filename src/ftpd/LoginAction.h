#pragma once

namespace ftpd {

// The answers a handler gives a login, in LoginPassword's action and in Deferral::Resume().
// Plain ints, so that 0 and 1 keep meaning what they always meant.
namespace LoginAction {
// Refused for bad credentials: counts toward the lockout of that address and login.
inline constexpr int Refuse = 0;
inline constexpr int Accept = 1;
// Refused for a reason of the host's own (busy, mailbox not ready): the client may retry at
// once without being locked out. Any other value refuses as Refuse does.
inline constexpr int RefuseNotCounted = 2;
// Refused because the host cannot serve now (its database or disk failed): not counted, and
// answered 421 with the connection closed, so a client reads a failure of the service and not
// a wrong password, and tries again later.
inline constexpr int RefuseTemporarily = 3;
} // namespace LoginAction

// Why a login was refused, as FtpEventHandler::LoginRefused reports it.
enum class LoginRefusal
{
    // Wrong credentials (LoginAction::Refuse): counted toward the lockout.
    Credentials,
    // LoginAction::RefuseNotCounted: the host's own reason.
    NotCounted,
    // The address and account are locked out; the host was not asked (see LoginLockedOut).
    LockedOut,
    // USER in clear text while the TLS policy requires AUTH TLS first.
    TlsRequired,
    // LoginAction::RefuseTemporarily: answered 421, and the connection ends.
    Unavailable
};

} // namespace ftpd

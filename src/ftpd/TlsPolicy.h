#pragma once

namespace ftpd {

// How much of a session must run inside TLS (explicit FTPS, RFC 4217).
enum class TlsPolicy : int
{
    // AUTH is refused; the server speaks clear text only.
    Off = 0,
    // TLS is offered; clear-text sessions are accepted as well.
    Offered = 1,
    // A login (USER) before AUTH TLS is refused.
    RequiredForLogin = 2,
    // As RequiredForLogin, and no data transfer runs unprotected (PROT C).
    RequiredForLoginAndData = 3,
};

// What a session refused, or what failed, for the host to log.
enum class TlsRefusal
{
    // USER before AUTH TLS under a policy that requires TLS.
    LoginWithoutTls,
    // A transfer under PROT C under a policy that requires protected data.
    UnprotectedTransfer,
    // AUTH while TLS cannot be offered (off by policy or no usable certificate).
    TlsUnavailable,
    // The control connection's handshake failed; the connection is closed.
    HandshakeFailed,
    // A protected data connection that did not resume the control connection's TLS session;
    // nothing was transferred.
    DataSessionNotResumed,
    // A protected data connection whose handshake failed; nothing was transferred.
    DataHandshakeFailed,
};

} // namespace ftpd

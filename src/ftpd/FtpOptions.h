#pragma once

#include <QtGlobal>

namespace ftpd {

// Every limit of the engine with its default, in one place. A value of 0 for a count or a time
// means "no limit" only where the comment says so.
struct FtpOptions
{
    // Connections in all (further ones get 421 and are closed).
    int maxConnections = 500;
    // Connections from one address. Many devices reach us through one mobile operator's address.
    int maxConnectionsPerAddress = 100;
    // Longest command line accepted, CR LF included; a longer one is refused and skipped.
    int maxCommandLine = 4096;
    // A control connection with no command for this long is closed (not while a transfer runs
    // or while the host works on the session's answer).
    int idleTimeoutMs = 300'000;
    // A connection not logged in this long after it was made is closed, whatever it does
    // meanwhile (a TLS handshake included): idle or stalled connections must not hold the
    // per-address places of the devices behind one address. 0: no limit.
    int loginTimeoutMs = 30'000;
    // Connections refused at a limit are reported per address at most once in this time.
    int limitReportIntervalMs = 60'000;
    // A data connection that moves no byte for this long fails the transfer.
    int dataStallTimeoutMs = 120'000;
    // How long to wait for the data connection to be made (passive accept or active connect).
    int dataConnectTimeoutMs = 30'000;
    // A refused login is answered after this delay, so passwords cannot be tried quickly.
    int failedLoginDelayMs = 1000;
    // Logins refused for their credentials (not those refused with
    // LoginAction::RefuseNotCounted) tolerated on one connection before it is closed.
    int maxLoginFailuresPerConnection = 3;
    // Logins refused for their credentials from one address with one throttle key
    // (FtpEventHandler::LoginThrottleKey) within failureWindowMs before that pair is locked out
    // for lockoutMs (the handler is not asked meanwhile, only told by LoginLockedOut; those
    // attempts do not lengthen the lockout).
    int maxLoginFailures = 5;
    int failureWindowMs = 300'000;
    int lockoutMs = 300'000;
    // How often a running file transfer reports its progress (TransferProgress); 0: never.
    int progressIntervalMs = 250;
    // Transfer buffer of one upload (downloads of files go through the kernel without one).
    int transferBufferBytes = 256 * 1024;
};

} // namespace ftpd

#pragma once

#include "LoginAction.h"
#include "TlsPolicy.h"

#include <QString>

namespace ftpd {

class FtpUser;

// What the host implements. Every call happens on the FtpServer's thread. A handler may call
// user.Defer() to make the session's answer wait for work it finishes later (see Deferral).
class FtpEventHandler
{
public:
    virtual ~FtpEventHandler() = default;

    // Set action to a LoginAction: 1 accepts the login, 0 refuses it (the value on entry is 0).
    virtual void LoginPassword(FtpUser& user, const QString& login, const QString& password, int& action) = 0;
    // A file transfer ended (completed, failed, aborted, connection lost); called before the
    // transfer's final reply is sent. user.LastCommand() and user.FilePath() describe it.
    virtual void TransferComplete(FtpUser& user, bool successful) = 0;
    // Once per connection, whatever ended it.
    virtual void Disconnected(FtpUser& user) = 0;
    // Every reply, whole (CR LF included) before it is sent; what is left in resLine is sent.
    virtual void Response(FtpUser& user, QString& resLine) = 0;

    // Refused logins are counted per client address and this key (letter case ignored). Several
    // login names may stand for one account (a host that reads suffixes off the name): give
    // them one key.
    virtual QString LoginThrottleKey(const QString& login) const { return login; }
    // A login refused without calling LoginPassword, because its address and key are locked
    // out after too many refused credentials. The client gets the usual refusal.
    virtual void LoginLockedOut(FtpUser& /*user*/, const QString& /*login*/) {}
    // A login was accepted, just before its "230" is sent.
    virtual void LoginAccepted(FtpUser& /*user*/) {}
    // A login was refused, just before its "530" (421 for Unavailable) is sent, after the delay
    // of a refused password. user.LoginName() is the refused name, except for TlsRequired, whose USER was
    // refused before any name was taken.
    virtual void LoginRefused(FtpUser& /*user*/, LoginRefusal /*why*/) {}
    // A control connection was accepted (before any login); user.ConnectedSince() tells when.
    virtual void Connected(FtpUser& /*user*/) {}
    // A file transfer began, right after its "150": user.FilePath(), user.TransferIsUpload() and,
    // for a download, user.TransferSize() describe it.
    virtual void TransferStarted(FtpUser& /*user*/) {}
    // A file transfer's final reply (226, 426, 451, ...) has been sent, after its
    // TransferComplete and any answer that handler deferred. Not called when the connection
    // ends first.
    virtual void TransferReplied(FtpUser& /*user*/) {}
    // The bytes a running file transfer has moved so far, a few times a second
    // (FtpOptions::progressIntervalMs). Read from the transfer's counter on this thread: it costs
    // the transfer nothing.
    virtual void TransferProgress(FtpUser& /*user*/, qint64 /*bytes*/) {}
    // The connection's protection changed: user.Encrypted() after AUTH TLS, user.DataProtected()
    // after PROT.
    virtual void EncryptionChanged(FtpUser& /*user*/) {}
    // The session refused something for its TLS policy, or a TLS negotiation failed. `detail` is
    // the login name for LoginWithoutTls, the command for UnprotectedTransfer, otherwise why in
    // English (OpenSSL's reason for a failed handshake).
    virtual void TlsRefused(FtpUser& /*user*/, TlsRefusal /*refusal*/, const QString& /*detail*/) {}
    // Every port of the passive range is in use, so a PASV or EPSV is refused with 425. Called
    // when the range fills up, and again only once a passive port could be opened since.
    virtual void PassivePortsExhausted(FtpUser& /*user*/, int /*minPort*/, int /*maxPort*/) {}
    // Connections from `address` were refused with 421 for the limits on connections in all or
    // per address (FtpOptions): `refused` of them since the last report for that address. Called
    // at once for the first, then at most once per FtpOptions::limitReportIntervalMs.
    virtual void ConnectionsRefused(const QString& /*address*/, int /*refused*/) {}
};

} // namespace ftpd

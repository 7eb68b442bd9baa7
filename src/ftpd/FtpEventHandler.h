#pragma once

#include <QString>

namespace ftpd {

class FtpUser;

// What the host implements. Every call happens on the FtpServer's thread. A handler may call
// user.Defer() to make the session's answer wait for work it finishes later (see Deferral).
class FtpEventHandler
{
public:
    virtual ~FtpEventHandler() = default;

    // Set action to 1 to accept the login, 0 to refuse it (the value on entry is 0).
    virtual void LoginPassword(FtpUser& user, const QString& login, const QString& password, int& action) = 0;
    // A file transfer ended (completed, failed, aborted, connection lost); called before the
    // transfer's final reply is sent. user.LastCommand() and user.FilePath() describe it.
    virtual void TransferComplete(FtpUser& user, bool successful) = 0;
    // Once per connection, whatever ended it.
    virtual void Disconnected(FtpUser& user) = 0;
    // Every reply, whole (CR LF included) before it is sent; what is left in resLine is sent.
    virtual void Response(FtpUser& user, QString& resLine) = 0;
};

} // namespace ftpd

#pragma once

#include "LoginAction.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace ftpd {

class FtpUser;
struct SessionLink;

// A session's postponed answer (the reply to PASS or a transfer's final reply). Created by
// FtpUser::Defer(); the session sends nothing more until Resume() is called. Safe to hold after
// the connection is gone; Resume() may be called from any thread, once (later calls do nothing).
class Deferral final
{
public:
    Deferral(std::shared_ptr<SessionLink> link, quint64 serial);

    // For a login: a LoginAction (1 accepts, 0 refuses). Ignored for a transfer's final reply.
    void Resume(int action = LoginAction::Accept);
    // The connection's user, or nullptr once the connection is gone. Call on the server's thread.
    FtpUser* User() const;

private:
    std::shared_ptr<SessionLink> m_link;
    quint64 m_serial;
    std::atomic<bool> m_resumed{false};
};

} // namespace ftpd

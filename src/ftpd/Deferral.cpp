#include "Deferral.h"

#include "FtpSession.h"
#include "SessionLink.h"

namespace ftpd {

Deferral::Deferral(std::shared_ptr<SessionLink> link, quint64 serial)
    : m_link(std::move(link)), m_serial(serial)
{
}

void Deferral::Resume(int action)
{
    if (m_resumed.exchange(true) || m_serial == 0)
        return;
    // Always through the event queue: the session goes on on its own thread, never inside the
    // caller (who may be a worker thread or the handler itself).
    std::lock_guard lock(m_link->mutex);
    if (FtpSession* session = m_link->session) {
        const quint64 serial = m_serial;
        QMetaObject::invokeMethod(
            session, [session, serial, action] { session->ResumeDeferred(serial, action); },
            Qt::QueuedConnection);
    }
}

FtpUser* Deferral::User() const
{
    std::lock_guard lock(m_link->mutex);
    return m_link->session ? &m_link->session->User() : nullptr;
}

} // namespace ftpd

#pragma once

namespace ftpd {
class FtpUser;
}

// Who keeps the host Busy during an export synchronisation. UI thread only.
class BusyHolder final
{
public:
    // The session whose upload set Busy and has not yet handed it to a lock transfer (null:
    // none), so Busy does not outlive a device that vanished before its lock transfer.
    void SetHolder(const ftpd::FtpUser* session) { m_holder = session; }
    const ftpd::FtpUser* Holder() const { return m_holder; }
    // Lock transfers whose office program and rebuild are still under way: Busy covers them
    // whoever else leaves.
    void LockWorkStarted() { ++m_lockWork; }
    void LockWorkEnded() { --m_lockWork; }
    bool LockWorkRunning() const { return m_lockWork > 0; }

private:
    const ftpd::FtpUser* m_holder = nullptr;
    int m_lockWork = 0;
};

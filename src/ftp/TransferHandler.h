#pragma once

#include "AgentLogin.h"
#include "HandlerParts.h"

#include <QString>

#include <memory>

namespace ftpd {
class FtpUser;
}
class ConnectionsMonitor;

// Acts on every finished transfer: a downloaded packet clears what the device now has, an
// uploaded data packet is unpacked and announced, an image list gets its images packet, and the
// lock file runs the office program. The device's final reply waits until this is done.
class TransferHandler final
{
public:
    TransferHandler(const HandlerParts& parts, ConnectionsMonitor& connections)
        : m_parts(parts), m_connections(connections)
    {
    }

    void FtpD_TransferComplete(ftpd::FtpUser& user, bool successful);

private:
    void LockTransfer(ftpd::FtpUser& user, const AgentLogin& login);
    void Download(ftpd::FtpUser& user, const AgentLogin& login, const QString& name);
    // receiving: the mark that keeps the file from other logins until it has been handled.
    void Upload(ftpd::FtpUser& user, const AgentLogin& login, const QString& name,
                std::shared_ptr<void> receiving);
    void Alert(const AgentLogin& login, const QString& reason);

    HandlerParts m_parts;
    ConnectionsMonitor& m_connections;
};

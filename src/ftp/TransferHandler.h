#pragma once

#include "AgentLogin.h"

#include <QString>

#include <memory>

namespace ftpd {
class FtpUser;
}
class BusyHolder;
class ConnectionsMonitor;
class HostContext;
class MailboxQueues;
class PacketCache;
class ReceivingMarks;
class SessionNotes;

// Acts on every finished transfer: a downloaded packet clears what the device now has, an
// uploaded data packet is unpacked and announced, an image list gets its images packet, and the
// lock file runs the office program. The device's final reply waits until this is done.
class TransferHandler final
{
public:
    // The parts of the FTP service it uses.
    struct Parts
    {
        HostContext& context;
        MailboxQueues& queues;
        PacketCache& packets;
        ReceivingMarks& receiving;
        SessionNotes& notes;
        BusyHolder& busy;
        ConnectionsMonitor& connections;
    };
    explicit TransferHandler(const Parts& parts) : m_parts(parts) {}

    void FtpD_TransferComplete(ftpd::FtpUser& user, bool successful);

private:
    void LockTransfer(ftpd::FtpUser& user, const AgentLogin& login);
    void Download(ftpd::FtpUser& user, const AgentLogin& login, const QString& name);
    // receiving: the mark that keeps the file from other logins until it has been handled.
    void Upload(ftpd::FtpUser& user, const AgentLogin& login, const QString& name,
                std::shared_ptr<void> receiving);
    void Alert(const AgentLogin& login, const QString& reason);

    Parts m_parts;
};

#pragma once

#include "MailboxPaths.h"

#include <QString>

// A data packet the device uploaded into temp: unpacked into the inbox (the outbox for "/OUT"
// logins) and deleted. Plain file work, safe on a worker thread.
namespace DataPacket {

// Folder of the mailbox where packets that cannot be unpacked are kept for the office; nothing
// in the host empties it.
inline constexpr const char* KeptFolderName = "recupero";

struct Result
{
    bool extracted = false;
    QString keptAs; // where a packet that could not be unpacked now is
    QString reason; // why it could not be unpacked
};

// Unpacks the packet the device uploaded as <name> (the file `received`, temp/<name> when empty)
// into target and deletes it. A packet that cannot be unpacked whole is not deleted but moved into
// the mailbox's kept folder (Result::extracted false), and nothing of it reaches target. Either
// way what is kept is on disk, with its folder, on return. When expSinc is set, a successful
// unpack also creates the empty lock file. Other failures throw std::runtime_error; a packet that
// could not be kept then stays where it was.
Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc,
               const QString& received = QString());

} // namespace DataPacket

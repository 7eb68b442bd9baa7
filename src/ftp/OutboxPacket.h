#pragma once

#include "FolderSnapshot.h"
#include "MailboxPaths.h"

#include <QList>
#include <QString>

#include <functional>

using LogFn = std::function<void(const QString& line)>;

// The packet "pktPC.zip" built from an agent's outbox, and what a completed download of it may
// remove. Plain file work, safe on a worker thread; callers serialise jobs of one mailbox.
namespace OutboxPacket {

inline constexpr const char* PacketName = "pktPC.zip";

// What went into a packet: the outbox files that were there before the build and unchanged
// after it. Only these may go once the device has the packet.
struct Manifest
{
    bool built = false;
    QList<FileStamp> files;
};

// Builds temp/pktPC.zip from every file of the outbox when it holds any (logging
// "Creazione pktPC.zip" first). Throws std::runtime_error when the packet cannot be made.
Manifest Build(const MailboxPaths& paths, const LogFn& log);

// Deletes temp/pktPC.zip if present, then builds it again as Build does.
Manifest Rebuild(const MailboxPaths& paths, const LogFn& log);

// After the device has downloaded the packet: deletes from the outbox the files of manifest
// that are still unchanged, so anything the office added or changed since stays for the next
// packet. Without a manifest (the host restarted since the build) only files not modified
// after the packet itself was written go. Throws when the outbox holds no file at all or a
// file cannot be deleted.
void ClearDownloaded(const MailboxPaths& paths, const Manifest* manifest);

} // namespace OutboxPacket

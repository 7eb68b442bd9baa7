#pragma once

#include "FileIdentity.h"
#include "FolderSnapshot.h"
#include "PacketSources.h"

#include "agents/MailboxPaths.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    std::optional<FileIdentity> packet; // the packet file as written
    // What the outbox held, when it held just that all through the build: while it still does,
    // the packet is what a build would make again.
    std::optional<PacketSources> sources;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The wall clock in nanoseconds since the epoch; tests pass their own.
using ClockFn = std::function<qint64()>;
qint64 SystemClockNs();

// The packet one session began to download: the file it is being sent and, when the host
// knows it, what that very packet held. A later login may replace the packet meanwhile.
struct Delivery
{
    QString packetPath;
    std::optional<FileIdentity> file;
    std::shared_ptr<const Manifest> content; // null when the file is not the packet remembered
    bool nothingRemembered = false;          // no packet of this temp folder is remembered at all
    bool resumed = false;                    // sent from a restart point, not from its start
};

// What a completed download cleared.
enum class Cleared
{
    Packet,         // the packet's files and the packet
    PacketReplaced, // the packet's files; a newer packet stands in temp and stays
    Nothing,        // the packet sent is not known: outbox and temp are left alone
};

// Builds temp/pktPC.zip from every file of the outbox when it holds any (logging
// "Creazione pktPC.zip" first). Throws std::runtime_error when the packet cannot be made.
Manifest Build(const MailboxPaths& paths, const LogFn& log, const ClockFn& clock = SystemClockNs);

// True when temp/pktPC.zip is still the very file `built` describes and the outbox holds exactly
// what it was built from (see Manifest::sources): a login may then hand it out as it is.
bool StillCurrent(const MailboxPaths& paths, const Manifest* built);

// Deletes temp/pktPC.zip if present, then builds it again as Build does.
Manifest Rebuild(const MailboxPaths& paths, const LogFn& log);

// After the device has downloaded the packet: deletes from the outbox the files of manifest
// that are still unchanged, so anything the office added or changed since stays for the next
// packet. Without a manifest (the host restarted since the build) only files not modified
// after the packet itself was written go. Throws when the outbox holds no file at all or a
// file cannot be deleted.
void ClearDownloaded(const MailboxPaths& paths, const Manifest* manifest);

// Notes, as a download of the packet at packetPath begins, which file is sent and whether it
// is the packet remembered (null when none is). Cheap; call it on the session's thread.
Delivery StartDelivery(const QString& packetPath, std::shared_ptr<const Manifest> remembered);

// After the device has downloaded what delivery describes: clears the outbox as
// ClearDownloaded does for the packet actually sent, and deletes the packet file if it is
// still that one. Without a record of its content, clears as after a restart when nothing
// else was remembered and the file is still there, else touches nothing. Throws as
// ClearDownloaded does.
Cleared ClearDelivered(const MailboxPaths& paths, const Delivery& delivery);

} // namespace OutboxPacket

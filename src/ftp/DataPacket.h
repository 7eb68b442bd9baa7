#pragma once

#include "agents/MailboxPaths.h"

#include "archive/UnpackStaging.h"

#include <QString>
#include <QStringList>

// A data packet the device uploaded into temp: unpacked into the inbox (the outbox for "/OUT"
// logins) and deleted. Plain file work, safe on a worker thread.
namespace DataPacket {

struct Result
{
    enum class Outcome
    {
        Unpacked, // the packet's files are in the target
        Kept,     // it cannot be unpacked at all: it is in the mailbox's kept folder
        Refused,  // not yet: a cause that passes (room, a folder), so the device keeps its data
    };
    Outcome outcome = Outcome::Refused;
    QString keptAs;         // where a kept packet now is
    QString reason;         // why it was kept or refused, naming the device's file
    bool noRoom = false;    // refused for lack of room on the disk
    QStringList notes;      // for the log only
    QStringList lateFaults; // after the point of no return: for the alert, the reply stands
};

// Unpacks the packet the device uploaded as <name> (the file `received`, temp/<name> when empty)
// into target, whole or not at all, and deletes it. The point of no return is the last move of
// its files into target, or its move into the kept folder when it cannot be unpacked: from
// there on, whatever fails (the flush of the folder, deleting the packet, the lock file that
// expSinc asks for) is a late fault and the packet counts as received. Before it, a cause that
// passes refuses the packet and deletes it from temp. What an earlier unpacking in this
// mailbox left when the host was ended half-way is finished or rolled back first.
Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc,
               const QString& received = QString());

// Whether the disk of path has less free than the extractor keeps: a failure there is one of room.
bool BelowReserve(const QString& path);

// Finishes or rolls back what unpackings in mailbox left when the host was ended half-way.
bool HasInterrupted(const QString& mailbox);
UnpackStaging::Recovered RecoverInterrupted(const QString& mailbox);

} // namespace DataPacket

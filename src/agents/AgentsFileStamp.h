#pragma once

#include <QString>
#include <QtGlobal>

// What tells that Users.mdb was changed by anyone: the file's identity, size and modification
// time, from stat() alone. The file is never opened here: closing any descriptor of it would
// drop the locks SQLite holds on it for this process.
struct AgentsFileStamp
{
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool coarse = false; // modification times in whole seconds
    // Taken when the last change was so recent that a later one could share its modification
    // time (a coarse clock on a network file system): such a stamp proves nothing.
    bool recent = true;

    static AgentsFileStamp Of(const QString& path);
    // How long after a change at stamp a later one surely shows in the modification time.
    static int SettleMs(const AgentsFileStamp& stamp);
    // Whether what was read at stamp `read` is still what the file holds, as far as `now` tells.
    static bool Unchanged(const AgentsFileStamp& read, const AgentsFileStamp& now);
};

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// An agents database brought from the old host: <DBPath>/Users.mdb written by Access (Jet 3,
// Jet 4 or ACE, whatever the name's extension). Import() turns it into the SQLite store once:
// table Users with every column in its order, passwords hashed, the index and Flags as for any
// store. The Access file stays byte for byte beside the store under Users-Access.mdb (numbered
// when taken). The store is built in a temporary file of the same folder, flushed, and only then
// put in place, so a start cut off at any moment finds either the Access file (imported again) or
// the finished store with the kept original.
class AccessImport final
{
public:
    using Log = std::function<void(const QString&)>;

    struct Result
    {
        bool imported = false;
        // Why the Access file could not be read; empty on success.
        QString failure;
        int agents = 0;
        // Rows not imported as agents (each named in the log).
        int refused = 0;
        QString keptPath;
        // The agents the store received, in table order.
        QStringList codes;
        // Mailboxes (with inbox, outbox, temp) made under UsersPath for agents that had none.
        int mailboxesMade = 0;
    };

    // Whether the file starts as an Access database does.
    static bool IsAccessFile(const QString& path);
    // Imports <dbFolder>/Users.mdb when it is an Access file; does nothing (imported false,
    // failure empty) otherwise. Each row refused as an agent gives one log line. The agents
    // without a mailbox under usersPath get one before the store is put in place.
    static Result Import(const QString& dbFolder, const QString& usersPath, const Log& log);
};

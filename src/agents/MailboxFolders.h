#pragma once

#include <QString>

#include <functional>

// The agents' mailbox folders under UsersPath: <UsersPath>/<Agente> with inbox, outbox and temp,
// the lock file of a mailbox at work, the folder of packets kept for the office, and the images
// shared by all agents in <UsersPath>/Images.
// The one place these names are spelled. Existing names are found without regard to letter case;
// new ones get the spellings below.
// Failures are reported through the log callback (one line each) and by the results.
class MailboxFolders final
{
public:
    using Log = std::function<void(const QString&)>;

    static inline const QString Inbox = QStringLiteral("inbox");
    static inline const QString Outbox = QStringLiteral("outbox");
    static inline const QString Temp = QStringLiteral("temp");
    static inline const QString LockFile = QStringLiteral("LOCK.LCK"); // in the agent's folder
    // In the agent's folder: packets that cannot be unpacked; nothing in the host empties it.
    static inline const QString Kept = QStringLiteral("recupero");
    static inline const QString Images = QStringLiteral("Images"); // in UsersPath

    explicit MailboxFolders(QString usersPath, Log log = {});

    // The agent's folder as it exists on disk (letter case resolved), or UsersPath/code when absent.
    QString AgentFolder(const QString& code) const;

    // Creates the agent's folder and, with withSubfolders, whichever of inbox, outbox and temp
    // are missing. UsersPath itself is not created: a missing mailbox root is reported, never
    // guessed.
    bool Create(const QString& code, bool withSubfolders = true) const;

    enum class RenameResult
    {
        Renamed,
        Unchanged,
        SourceMissing,
        TargetExists,
        Failed
    };
    // Moves the agent's folder with all its contents to the new code. Never overwrites or merges
    // into another folder.
    RenameResult Rename(const QString& oldCode, const QString& newCode) const;
    // Whether renaming would land on a folder other than the agent's own.
    bool RenameTargetTaken(const QString& oldCode, const QString& newCode) const;

    // Removes the agent's folder and everything in it; true when nothing is left.
    bool Remove(const QString& code) const;

private:
    bool Usable(const QString& code) const;
    void Report(const QString& line) const;

    QString m_usersPath;
    Log m_log;
};

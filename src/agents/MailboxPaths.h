#pragma once

#include <QString>

// The folders of one agent's mailbox as MailboxFolders names them, each resolved without regard
// to letter case so a mailbox copied from a case-blind file system keeps working; a missing
// folder gets the spelling the host creates.
struct MailboxPaths
{
    QString mailbox;
    QString inbox;
    QString outbox;
    QString temp;
    QString images; // shared by all agents: <UsersPath>/Images
    QString lockFile;
    QString kept; // packets that cannot be unpacked, kept for the office

    // The mailbox of the agent whose code is stored as agentCode.
    static MailboxPaths ForAgent(const QString& usersPath, const QString& agentCode);
    // The mailbox at a known folder (a session's home folder).
    static MailboxPaths ForMailbox(const QString& usersPath, const QString& mailbox);
};

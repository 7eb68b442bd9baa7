#pragma once

#include <QString>

// Paths in the mailboxes are compared without regard to letter case, as the folders are resolved.
inline QString MailboxKey(const QString& path)
{
    return path.toLower();
}

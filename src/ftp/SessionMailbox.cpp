#include "SessionMailbox.h"

#include "LoginName.h"

MailboxPaths SessionMailbox(const QString& usersPath, const QString& homeDir, const QString& loginName)
{
    if (!homeDir.isEmpty())
        return MailboxPaths::ForMailbox(usersPath, homeDir);
    return MailboxPaths::ForAgent(usersPath, LoginName::AgentCode(loginName));
}

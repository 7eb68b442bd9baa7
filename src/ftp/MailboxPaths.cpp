#include "MailboxPaths.h"

#include "util/CaseInsensitivePath.h"

MailboxPaths MailboxPaths::ForAgent(const QString& usersPath, const QString& agentCode)
{
    return ForMailbox(usersPath, JoinCaseInsensitive(usersPath, agentCode));
}

MailboxPaths MailboxPaths::ForMailbox(const QString& usersPath, const QString& mailbox)
{
    MailboxPaths paths;
    paths.mailbox = mailbox;
    paths.inbox = JoinCaseInsensitive(mailbox, QStringLiteral("inbox"));
    paths.outbox = JoinCaseInsensitive(mailbox, QStringLiteral("outbox"));
    paths.temp = JoinCaseInsensitive(mailbox, QStringLiteral("temp"));
    paths.images = JoinCaseInsensitive(usersPath, QStringLiteral("Images"));
    paths.lockFile = JoinCaseInsensitive(mailbox, QStringLiteral("LOCK.LCK"));
    return paths;
}

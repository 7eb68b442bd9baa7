#include "agents/MailboxPaths.h"

#include "agents/MailboxFolders.h"
#include "util/CaseInsensitivePath.h"

MailboxPaths MailboxPaths::ForAgent(const QString& usersPath, const QString& agentCode)
{
    return ForMailbox(usersPath, JoinCaseInsensitive(usersPath, agentCode));
}

MailboxPaths MailboxPaths::ForMailbox(const QString& usersPath, const QString& mailbox)
{
    MailboxPaths paths;
    paths.mailbox = mailbox;
    paths.inbox = JoinCaseInsensitive(mailbox, MailboxFolders::Inbox);
    paths.outbox = JoinCaseInsensitive(mailbox, MailboxFolders::Outbox);
    paths.temp = JoinCaseInsensitive(mailbox, MailboxFolders::Temp);
    paths.images = JoinCaseInsensitive(usersPath, MailboxFolders::Images);
    paths.lockFile = JoinCaseInsensitive(mailbox, MailboxFolders::LockFile);
    paths.kept = JoinCaseInsensitive(mailbox, MailboxFolders::Kept);
    return paths;
}

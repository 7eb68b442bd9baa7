#pragma once

#include "agents/MailboxPaths.h"

#include <QString>

// A session's mailbox: its home folder once logged in, else the one its login name gives.
MailboxPaths SessionMailbox(const QString& usersPath, const QString& homeDir, const QString& loginName);

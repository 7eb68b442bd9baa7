#pragma once

#include <QString>

// Where the log file, the default agents database and the default mailbox root live: the
// executable's folder when it is writable and not an installed program's (/usr/bin is shared by
// every user, even when root runs the host), otherwise the per-user data folder (created).
QString DefaultProgramFolder();
QString ProgramFolderFor(const QString& executableFolder);

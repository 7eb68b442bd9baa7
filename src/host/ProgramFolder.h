#pragma once

#include <QString>

// Where the log file, the default agents database and the default mailbox root live: the
// executable's folder when it is writable, otherwise the per-user data folder (created).
QString DefaultProgramFolder();

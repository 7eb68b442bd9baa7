#include "settingsgui/SettingsChecks.h"

#include "agents/AgentsDatabase.h"
#include "util/FileSystemUtils.h"
#include "util/VbNumber.h"

#include <QDir>

namespace SettingsChecks {

QString FtpPort(const QString& typed, int savedPort)
{
    const double port = LeadingNumber(typed);
    if (port < 1 || port > 65535)
        return QString::number(savedPort);
    return typed;
}

bool EnsureFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    return FolderExists(path) || QDir().mkdir(path);
}

QString UsersPath(const QString& typed, const QString& savedPath)
{
    // Save stores the text trimmed, so that is the folder that has to exist.
    return EnsureFolder(typed.trimmed()) ? typed : savedPath;
}

bool HoldsAgentsDatabase(const QString& folder)
{
    // Opened as the host will open it at Save: a file it cannot use would leave it without agents,
    // and unable to start.
    return AgentsDatabase::OpenRefusal(folder).isEmpty();
}

QString DBPath(const QString& typed, const QString& savedPath)
{
    // Save stores the text trimmed, so that is the folder that has to hold the database.
    return HoldsAgentsDatabase(typed.trimmed()) ? typed : savedPath;
}

} // namespace SettingsChecks

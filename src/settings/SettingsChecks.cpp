#include "settings/SettingsChecks.h"

#include "agents/AgentsDatabase.h"
#include "util/CaseInsensitivePath.h"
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
    if (folder.isEmpty())
        return false;
    // A database copied from a case-blind file system may be spelt "users.mdb".
    const QString name = ResolveCaseInsensitive(folder, AgentsDatabase::FileName);
    if (name.isEmpty())
        return false;
    const QString path = folder + u'/' + name;
    // A file the host cannot open would leave it without agents after Save, and unable to start.
    return FileExists(path) && AgentsDatabase::IsDatabaseFile(path);
}

QString DBPath(const QString& typed, const QString& savedPath)
{
    return HoldsAgentsDatabase(typed) ? typed : savedPath;
}

} // namespace SettingsChecks

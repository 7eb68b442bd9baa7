#include "sync/DeviceRoots.h"

#include <QDir>

#include <unistd.h>

namespace {

QStringList SubFolders(const QString& folder)
{
    const QDir dir(folder);
    QStringList result;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        result << dir.filePath(name);
    return result;
}

} // namespace

QStringList DeviceRoots(const QString& fsRoot, const QString& user, const QString& uid)
{
    QStringList roots;
    if (!user.isEmpty()) {
        roots << SubFolders(fsRoot + u"/media/" + user);
        roots << SubFolders(fsRoot + u"/run/media/" + user);
    }
    for (const QString& folder : SubFolders(fsRoot + u"/media")) {
        if (user.isEmpty() || QDir(folder).dirName() != user)
            roots << folder;
    }
    const QString mnt = fsRoot + u"/mnt";
    if (QDir(mnt).exists())
        roots << mnt;
    roots << SubFolders(mnt);
    if (!uid.isEmpty()) {
        for (const QString& mount : SubFolders(fsRoot + u"/run/user/" + uid + u"/gvfs"))
            roots << mount << SubFolders(mount);
    }
    return roots;
}

QStringList DefaultDeviceRoots()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return DeviceRoots(QString(), user, QString::number(::getuid()));
}

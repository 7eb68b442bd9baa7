#include "host/RuntimeFiles.h"

#include <QDir>
#include <QFileInfo>

QString InstalledDataFolder(const QString& executableFolder)
{
    return QDir::cleanPath(executableFolder + u'/' + QStringLiteral(VELMARIS_DATADIR_FROM_BINDIR));
}

bool IsInstalledProgram(const QString& executableFolder)
{
    return !executableFolder.isEmpty() && QFileInfo(InstalledDataFolder(executableFolder)).isDir();
}

QString RuntimeFilePath(const QString& executableFolder, const QString& fileName)
{
    const QString beside = executableFolder + u'/' + fileName;
    if (QFileInfo::exists(beside) || !IsInstalledProgram(executableFolder))
        return beside;
    const QString installed = InstalledDataFolder(executableFolder) + u'/' + fileName;
    return QFileInfo::exists(installed) ? installed : beside;
}

#include "host/ProgramFolder.h"

#include "host/RuntimeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DefaultProgramFolder()
{
    return ProgramFolderFor(QCoreApplication::applicationDirPath());
}

QString ProgramFolderFor(const QString& executableFolder)
{
    if (!executableFolder.isEmpty() && QFileInfo(executableFolder).isWritable() &&
        !IsInstalledProgram(executableFolder))
        return executableFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

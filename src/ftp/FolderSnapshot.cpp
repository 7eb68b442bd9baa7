#include "FolderSnapshot.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace FolderSnapshot {

QList<FileStamp> Files(const QString& folder)
{
    QList<FileStamp> files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        files.append({entry.fileName(), entry.size(), entry.lastModified().toMSecsSinceEpoch()});
    return files;
}

QList<FileStamp> Unchanged(const QList<FileStamp>& before, const QList<FileStamp>& after)
{
    QList<FileStamp> same;
    for (const FileStamp& file : before) {
        if (std::find(after.cbegin(), after.cend(), file) != after.cend())
            same.append(file);
    }
    return same;
}

} // namespace FolderSnapshot

#pragma once

#include <QList>
#include <QString>

// Name, size and modification time of one file, enough to tell later whether it changed.
struct FileStamp
{
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

namespace FolderSnapshot {

// The plain, non-hidden files of a folder (no sub-folders), sorted by name; empty when it does
// not exist.
QList<FileStamp> Files(const QString& folder);

// The files found unchanged in both snapshots.
QList<FileStamp> Unchanged(const QList<FileStamp>& before, const QList<FileStamp>& after);

} // namespace FolderSnapshot

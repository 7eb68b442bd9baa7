#pragma once

#include <QString>

#include <optional>

// Which file a path names at one moment: a file replaced under the same name (deleted and
// written again) gets another identity, even with the same size.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

    // The identity of the plain file at path, or nothing when there is none.
    static std::optional<FileIdentity> Of(const QString& path);
};

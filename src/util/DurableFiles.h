#pragma once

#include <QString>

#include <functional>

// Flushing to disk what the host has promised to keep: a device deletes its data once told it
// arrived, so what was received must survive a power cut from then on. Both throw
// std::runtime_error naming the path when the disk does not confirm the write.

// The file's data and size.
void SyncFile(const QString& path);
// The folder's entries: files created in it, renamed into it or out of it. A file system that
// cannot flush a folder (EINVAL, as SMB/CIFS mounts answer) keeps its entries its own way, as
// coreutils and mail servers take it: that counts as done, and firstUnsupported (when given) is
// told so the first time in the process only, so the log says it once per start.
void SyncFolder(const QString& path, const std::function<void(const QString&)>& firstUnsupported = {});

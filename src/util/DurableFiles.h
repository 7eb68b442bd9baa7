#pragma once

#include <QString>

// Flushing to disk what the host has promised to keep: a device deletes its data once told it
// arrived, so what was received must survive a power cut from then on. Both throw
// std::runtime_error naming the path when the disk does not confirm the write.

// The file's data and size.
void SyncFile(const QString& path);
// The folder's entries: files created in it, renamed into it or out of it.
void SyncFolder(const QString& path);

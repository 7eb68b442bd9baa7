#pragma once

#include <QString>
#include <QStringList>

// Building and unpacking packets through the archive classes, turning what they report into
// exceptions so the FTP handlers have one failure path. Safe on a worker thread.
namespace PacketZip {

// Writes zipPath from the given files (wildcards allowed). When the list is too long for one
// build, the archive is made from wholeFolder instead (when given). Throws std::runtime_error
// with the archive library's explanation when the archive is not made.
void Make(const QString& zipPath, const QStringList& files, const QString& wholeFolder = QString());

// Extracts every entry of zipPath into extractDir without its folder parts, overwriting
// existing files; a valid archive without entries extracts nothing and is no failure. Throws
// std::runtime_error when the packet cannot be extracted.
void Extract(const QString& zipPath, const QString& extractDir);

} // namespace PacketZip

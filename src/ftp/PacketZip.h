#pragma once

#include "archive/ExtractionReport.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

// Building and unpacking packets through the archive classes, turning what they report into
// exceptions so the FTP handlers have one failure path. Safe on a worker thread.
namespace PacketZip {

// Writes zipPath from the given files (wildcards allowed). When the list is too long for one
// build, the archive is made from wholeFolder instead (when given). Throws std::runtime_error
// with the archive library's explanation when the archive is not made.
void Make(const QString& zipPath, const QStringList& files, const QString& wholeFolder = QString());

// Why a packet was not extracted.
class ExtractFailure final : public std::runtime_error
{
public:
    enum class Kind
    {
        Damaged,  // the packet itself: damaged, encrypted, unsafe or too large
        NoRoom,   // the disk lacks the room the extractor keeps free
        HostSide, // a folder that cannot be made or written
    };
    ExtractFailure(Kind kind, const QString& text) : std::runtime_error(text.toStdString()), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Extracts every entry of zipPath into extractDir without its folder parts, overwriting
// existing files; a valid archive without entries extracts nothing and is no failure. Answers
// what the extractor found besides (entries that gave one name). Throws ExtractFailure when the
// packet cannot be extracted.
ExtractionReport Extract(const QString& zipPath, const QString& extractDir);

} // namespace PacketZip

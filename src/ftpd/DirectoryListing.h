#pragma once

#include "HiddenNames.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace ftpd {

// Listing formats: LIST in the usual Unix "ls -l" form, NLST names, MLSD/MLST facts (RFC 3659).
namespace DirectoryListing {

enum class Format
{
    Long,
    NamesOnly,
    Facts
};

// One line per entry of the local folder, CR LF ended; entries whose symbolic link leads out
// of canonicalHome, or into a hidden name, are left out, and so are the hidden names at the top
// of canonicalHome. For a file instead of a folder, the one line of that file.
// `now` decides between "Mon dd HH:MM" and "Mon dd  yyyy" in the long form.
QByteArray List(const QString& localPath, const QString& canonicalHome, Format format, const QDateTime& now,
                const HiddenNames& hidden = {});

// "LIST"/"LS" form of one entry, without line end.
QString LongLine(const QFileInfo& info, const QDateTime& now);
// MLST facts of one entry ("type=file;size=..;modify=..;perm=..; name"), without line end.
QString FactsLine(const QFileInfo& info, const QString& name, const QString& type);
// RFC 3659 time value: UTC, YYYYMMDDHHMMSS.
QString TimeVal(const QDateTime& time);

} // namespace DirectoryListing
} // namespace ftpd

#pragma once

#include "ZipInputList.h"
#include "ZipLibrary.h"

#include <QString>

#include <cstdint>
#include <vector>

// Writes one archive with libzip for the zip side of LibzipLibrary. libzip writes to a temporary
// file beside the archive and renames it into place, so a reader never sees half a packet and a
// failed build leaves the previous state of the file untouched.
class ArchiveBuilder final
{
public:
    ArchiveBuilder(const ZIPUSERFUNCTIONS& functions, const ZPOPT& options);

    std::int32_t Build(const ZCL& names);

    // The deflate level (libdeflate's scale, up to 12) when the options name none. Packets go to
    // the devices over mobile links, so what counts is the build and the download together: 10
    // is the first of libdeflate's thorough levels (6 % smaller than zlib's 6 on text, 13 % on
    // office tables); 11 and 12 save under 1 % more for up to 60 % more time.
    static constexpr int DefaultLevel = 10;

    // Names whose content is already compressed: deflating them again costs time and gains nothing.
    static bool IsCompressedType(const QString& fileName);

private:
    void Print(const QString& text) const;
    void PrintAdded(const QString& archivePath, const std::vector<ZipInputList::Item>& items,
                    const std::vector<char>& skipped) const;

    const ZIPUSERFUNCTIONS& m_functions;
    const ZPOPT& m_options;
};

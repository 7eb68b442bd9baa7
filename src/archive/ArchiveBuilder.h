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

    // The deflate level (libdeflate's scale, up to 12) when the options name none: packets go to
    // the devices over mobile links, where every byte saved is time the agent does not wait.
    static constexpr int DefaultLevel = 12;

    // Names whose content is already compressed: deflating them again costs time and gains nothing.
    static bool IsCompressedType(const QString& fileName);

private:
    void print(const QString& text) const;
    void printAdded(const QString& archivePath, const std::vector<ZipInputList::Item>& items,
                    const std::vector<char>& skipped) const;

    const ZIPUSERFUNCTIONS& m_functions;
    const ZPOPT& m_options;
};

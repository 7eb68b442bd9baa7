#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// What the central directory says of each entry, byte for byte: libzip hands names over as C
// texts converted from the old code page, which hides a NUL or a control character inside a
// name, and it does not expose the zipper's text flag.
struct RawEntry
{
    QByteArray name;
    bool text = false; // internal attribute bit 0: the zipper took the entry for text
};

// Answers nothing when the directory cannot be found or read.
std::optional<std::vector<RawEntry>> ReadRawCentralDirectory(const QString& zipPath);

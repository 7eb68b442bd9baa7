#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The entry names exactly as the central directory stores them, byte for byte and with their
// stated lengths. libzip hands names over as C texts and converts them from the old code page,
// which hides a NUL or a control character inside a name; this reader shows both.
// Answers nothing when the directory cannot be found or read.
std::optional<std::vector<QByteArray>> ReadRawEntryNames(const QString& zipPath);

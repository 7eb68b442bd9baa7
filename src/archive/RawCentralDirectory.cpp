#include "RawCentralDirectory.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace {

std::uint32_t u16(const char* p)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                             << 8);
}

std::uint32_t u32(const char* p)
{
    return u16(p) | u16(p + 2) << 16;
}

std::uint64_t u64(const char* p)
{
    return static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

} // namespace

std::optional<std::vector<RawEntry>> ReadRawCentralDirectory(const QString& zipPath)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    // The end record is at most 22 bytes plus a 65535-byte comment from the end.
    const qint64 tailSize = std::min<qint64>(fileSize, 22 + 65535 + 20);
    file.seek(fileSize - tailSize);
    const QByteArray tail = file.read(tailSize);
    qsizetype end = -1;
    for (qsizetype i = tail.size() - 22; i >= 0; --i) {
        if (std::memcmp(tail.constData() + i, "PK\x05\x06", 4) == 0) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return std::nullopt;
    const char* record = tail.constData() + end;
    std::uint64_t count = u16(record + 10);
    std::uint64_t size = u32(record + 12);
    std::uint64_t offset = u32(record + 16);
    if (end >= 20 && std::memcmp(tail.constData() + end - 20, "PK\x06\x07", 4) == 0) {
        const std::uint64_t end64 = u64(tail.constData() + end - 20 + 8);
        file.seek(static_cast<qint64>(end64));
        const QByteArray record64 = file.read(56);
        if (record64.size() < 56 || std::memcmp(record64.constData(), "PK\x06\x06", 4) != 0)
            return std::nullopt;
        count = u64(record64.constData() + 32);
        size = u64(record64.constData() + 40);
        offset = u64(record64.constData() + 48);
    }
    if (offset > static_cast<std::uint64_t>(fileSize) ||
        size > static_cast<std::uint64_t>(fileSize) - offset || count > size / 46)
        return std::nullopt;
    file.seek(static_cast<qint64>(offset));
    const QByteArray directory = file.read(static_cast<qint64>(size));
    if (static_cast<std::uint64_t>(directory.size()) != size)
        return std::nullopt;
    std::vector<RawEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    qsizetype at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || std::memcmp(directory.constData() + at, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const char* header = directory.constData() + at;
        const qsizetype nameLength = u16(header + 28);
        const qsizetype rest = nameLength + u16(header + 30) + u16(header + 32);
        if (at + 46 + rest > directory.size())
            return std::nullopt;
        entries.push_back({QByteArray(header + 46, nameLength), (u16(header + 36) & 1) != 0});
        at += 46 + rest;
    }
    return entries;
}

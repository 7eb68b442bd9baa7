#include "ArchiveBuilder.h"

#include "ParallelDeflater.h"
#include "PrintPieces.h"
#include "util/CaseInsensitivePath.h"

#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr std::uint64_t DeflateWindowBytes = std::uint64_t(256) << 20;
// A file this big is deflated by libzip as it writes, so its compressed form is never held in memory.
constexpr qint64 StreamedDeflateBytes = qint64(128) << 20;

// Hands libzip the entries ParallelDeflater has already deflated, as raw deflate data with their
// size and CRC, so zip_close copies them instead of compressing on its own single thread.
struct PrecompressedEntry
{
    ParallelDeflater* deflater = nullptr;
    std::size_t index = 0;
    time_t mtime = 0;
    const ParallelDeflater::Result* result = nullptr;
    std::uint64_t offset = 0;
    QString* unreadable = nullptr; // first file that could not be read, for the explanation
    QString path;
    zip_error_t error{};
};

zip_int64_t precompressedCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* entry = static_cast<PrecompressedEntry*>(userdata);
    switch (command) {
    case ZIP_SOURCE_STAT: {
        entry->result = &entry->deflater->Wait(entry->index);
        if (!entry->result->error.isEmpty()) {
            if (entry->unreadable->isEmpty())
                *entry->unreadable = entry->path + QStringLiteral(" (") + entry->result->error + u')';
            zip_error_set(&entry->error, ZIP_ER_READ, EIO);
            return -1;
        }
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->valid =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        stat->size = entry->result->size;
        stat->comp_size = entry->result->data.size();
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = entry->result->crc;
        stat->mtime = entry->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
        entry->result = &entry->deflater->Wait(entry->index);
        entry->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const auto& bytes = entry->result->data;
        const std::uint64_t count = std::min<std::uint64_t>(length, bytes.size() - entry->offset);
        std::memcpy(data, bytes.data() + entry->offset, count);
        entry->offset += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        entry->deflater->Release(entry->index);
        entry->result = nullptr;
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&entry->error, data, length);
    case ZIP_SOURCE_FREE:
        delete entry;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&entry->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

std::int32_t resultForLibzipError(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        return ZE_FORM;
    case ZIP_ER_MEMORY:
        return ZE_MEM;
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return ZE_OPEN;
    case ZIP_ER_TMPOPEN:
        return ZE_TEMP;
    default:
        return ZE_WRITE;
    }
}

int deflateLevel(std::int8_t level)
{
    // The level travels as the character '0'..'9' or as a number on libdeflate's scale (1..12);
    // nothing set means the library's default, the one that best fits a mobile link.
    if (level >= '0' && level <= '9')
        return level - '0';
    if (level >= 1 && level <= 12)
        return level;
    return ArchiveBuilder::DefaultLevel;
}

} // namespace

ArchiveBuilder::ArchiveBuilder(const ZIPUSERFUNCTIONS& functions, const ZPOPT& options)
    : m_functions(functions), m_options(options)
{
}

bool ArchiveBuilder::IsCompressedType(const QString& fileName)
{
    static const QSet<QString> suffixes = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("zip"), QStringLiteral("gz"),
        QStringLiteral("tgz"),  QStringLiteral("bz2"),  QStringLiteral("xz"),  QStringLiteral("zst"),
        QStringLiteral("7z"),   QStringLiteral("rar"),  QStringLiteral("cab"), QStringLiteral("jar"),
        QStringLiteral("apk"),  QStringLiteral("mp3"),  QStringLiteral("mp4"), QStringLiteral("m4a"),
        QStringLiteral("mov"),  QStringLiteral("avi"),  QStringLiteral("mkv"), QStringLiteral("webm"),
        QStringLiteral("ogg"),  QStringLiteral("flac"), QStringLiteral("pdf"), QStringLiteral("docx"),
        QStringLiteral("xlsx"), QStringLiteral("pptx"), QStringLiteral("odt"), QStringLiteral("ods")};
    return suffixes.contains(QFileInfo(fileName).suffix().toLower());
}

void ArchiveBuilder::Print(const QString& text) const
{
    // The callback takes the index of the last byte, the terminating zero of a 4097-byte buffer.
    PrintInPieces(m_functions.print, text.toUtf8(), 4096);
}

std::int32_t ArchiveBuilder::Build(const ZCL& names)
{
    if (names.lpszZipFN.isEmpty() || !names.FNV) {
        Print(QStringLiteral("zip error: Invalid command arguments (no zip file name)\n"));
        return ZE_PARMS;
    }
    // The mailbox folders are spelt without regard to letter case, as on the old host.
    const QString archivePath = ResolveCaseInsensitivePath(
        QFileInfo(QString(names.lpszZipFN).replace(u'\\', u'/')).absoluteFilePath());
    ZipInputList inputs(m_options.szRootDir, m_options.fRecurse != 0, archivePath);
    const int count = std::clamp<int>(names.argc, 0, ZipNameSlots);
    for (int i = 0; i < count; ++i) {
        if (!names.FNV->at(static_cast<std::size_t>(i)).isNull())
            inputs.Add(names.FNV->at(static_cast<std::size_t>(i)));
    }
    for (const QString& name : inputs.unmatched())
        Print(QStringLiteral("zip warning: name not matched: ") + name + u'\n');
    if (!inputs.clashes().isEmpty()) {
        Print(QStringLiteral("zip error: Invalid command arguments (cannot repeat names in zip file: ") +
              inputs.clashes().join(QStringLiteral(", ")) + QStringLiteral(")\n"));
        return ZE_PARMS;
    }
    if (inputs.items().empty()) {
        Print(QStringLiteral("zip error: Nothing to do! (") + archivePath + QStringLiteral(")\n"));
        return ZE_NONE;
    }

    // An existing archive is added to, its entries of the same name replaced, as the old library did.
    int openError = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        Print(QStringLiteral("zip error: cannot open ") + archivePath + QStringLiteral(": ") +
              QString::fromUtf8(zip_error_strerror(&error)) + u'\n');
        zip_error_fini(&error);
        return resultForLibzipError(openError);
    }

    const auto& items = inputs.items();
    std::vector<QString> deflatePaths;
    std::vector<std::uint64_t> deflateSizes;
    std::vector<std::size_t> deflateSlot(items.size(), SIZE_MAX);
    std::vector<char> skipped(items.size(), 0);
    // The entries already in the archive: the names are unique, so adding one never changes another's.
    std::vector<zip_int64_t> existingIndex(items.size(), -1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const zip_int64_t existing = zip_name_locate(archive, item.entryName.toUtf8().constData(), 0);
        existingIndex[i] = existing;
        zip_stat_t stat;
        // Updating takes a file again only when it is newer than its entry (by more than the two
        // seconds the stored time can be off).
        if (m_options.fUpdate != 0 && existing >= 0 &&
            zip_stat_index(archive, static_cast<zip_uint64_t>(existing), 0, &stat) == 0 &&
            item.modified.toSecsSinceEpoch() <= static_cast<qint64>(stat.mtime) + 1) {
            skipped[i] = 1;
            continue;
        }
        if (item.path.isEmpty() || IsCompressedType(item.path) || item.size > StreamedDeflateBytes)
            continue;
        deflateSlot[i] = deflatePaths.size();
        deflatePaths.push_back(item.path);
        deflateSizes.push_back(static_cast<std::uint64_t>(std::max<qint64>(item.size, 0)));
    }
    // Every core: the build is short, and the sooner the packet is there the sooner the device has it.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
    auto deflater = std::make_unique<ParallelDeflater>(
        deflatePaths, deflateSizes, deflateLevel(m_options.fLevel), DeflateWindowBytes, threads);

    QString failure;
    QString unreadable;
    for (std::size_t i = 0; i < items.size() && failure.isEmpty(); ++i) {
        const auto& item = items[i];
        const QByteArray entryName = item.entryName.toUtf8();
        if (skipped[i])
            continue;
        const zip_int64_t existing = existingIndex[i];
        if (item.path.isEmpty()) {
            if (existing < 0 && zip_dir_add(archive, entryName.constData(), ZIP_FL_ENC_GUESS) < 0)
                failure = QString::fromUtf8(zip_strerror(archive));
            continue;
        }
        zip_source_t* source = nullptr;
        if (deflateSlot[i] == SIZE_MAX) {
            source = zip_source_file(archive, QFile::encodeName(item.path).constData(), 0, -1);
        } else {
            auto* entry = new PrecompressedEntry;
            entry->deflater = deflater.get();
            entry->index = deflateSlot[i];
            entry->mtime = static_cast<time_t>(item.modified.toSecsSinceEpoch());
            entry->unreadable = &unreadable;
            entry->path = item.path;
            zip_error_init(&entry->error);
            source = zip_source_function(archive, precompressedCallback, entry);
            if (!source)
                delete entry;
        }
        if (!source) {
            failure = QString::fromUtf8(zip_strerror(archive));
            break;
        }
        const zip_int64_t index =
            existing >= 0
                ? (zip_file_replace(archive, static_cast<zip_uint64_t>(existing), source, 0) == 0 ? existing
                                                                                                  : -1)
                : zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            failure = QString::fromUtf8(zip_strerror(archive));
            break;
        }
        const zip_int32_t method =
            deflateSlot[i] == SIZE_MAX && IsCompressedType(item.path) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        // What libzip deflates itself (files too big to hold in memory) goes through zlib on one
        // thread, whose levels end at 9 and whose 9 takes twice its 6 for about 1 %: libdeflate's
        // thorough levels mean zlib's 6 there.
        const int level = deflateLevel(m_options.fLevel);
        const zip_uint32_t zlibLevel =
            method == ZIP_CM_DEFLATE ? static_cast<zip_uint32_t>(level > 9 ? 6 : level) : 0;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, zlibLevel);
    }
    if (!failure.isEmpty()) {
        zip_discard(archive);
        Print(QStringLiteral("zip error: ") + failure + u'\n');
        return ZE_LOGIC;
    }
    if (zip_close(archive) < 0) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        if (!unreadable.isEmpty())
            Print(QStringLiteral("zip error: could not open for reading: ") + unreadable + u'\n');
        Print(QStringLiteral("zip error: cannot write ") + archivePath + QStringLiteral(": ") +
              QString::fromUtf8(zip_strerror(archive)) + u'\n');
        zip_discard(archive);
        return unreadable.isEmpty() ? resultForLibzipError(code) : ZE_OPEN;
    }
    if (m_options.fQuiet == 0)
        PrintAdded(archivePath, items, skipped);
    return ZE_OK;
}

void ArchiveBuilder::PrintAdded(const QString& archivePath, const std::vector<ZipInputList::Item>& items,
                                const std::vector<char>& skipped) const
{
    // The sizes are only final once libzip has written the archive; its directory has them.
    zip_t* written = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (skipped[i])
            continue;
        QString how = QStringLiteral("stored 0%");
        zip_stat_t stat;
        if (written && zip_stat(written, items[i].entryName.toUtf8().constData(), 0, &stat) == 0 &&
            stat.comp_method != ZIP_CM_STORE && stat.size > 0) {
            const double saved =
                100.0 * (1.0 - static_cast<double>(stat.comp_size) / static_cast<double>(stat.size));
            how = QStringLiteral("deflated %1%").arg(static_cast<int>(saved));
        }
        Print(QStringLiteral("  adding: ") + items[i].entryName + QStringLiteral(" (") + how +
              QStringLiteral(")\n"));
    }
    if (written)
        zip_discard(written);
}

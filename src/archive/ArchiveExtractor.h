#pragma once

#include "EntryName.h"
#include "ExtractionLimits.h"
#include "ExtractionReport.h"
#include "ZipLibrary.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct zip;

// Reads one archive with libzip for the unzip side of LibzipLibrary: lists, tests or extracts it.
// Every entry is judged before anything is written (names, links, duplicates, declared sizes), so
// a hostile packet is refused whole; each file is written under a temporary name in its folder and
// renamed into place only once its size and CRC check out.
class ArchiveExtractor final
{
public:
    ArchiveExtractor(const DCL& options, USERFUNCTIONS& functions, const ExtractionLimits& limits,
                     ExtractionReport& report);
    ~ArchiveExtractor();
    ArchiveExtractor(const ArchiveExtractor&) = delete;
    ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

    std::int32_t Run(std::int32_t ifnc, const UnzipNameBlock& ifnv, std::int32_t xfnc,
                     const UnzipNameBlock& xfnv);

private:
    struct Entry
    {
        std::uint64_t index = 0;
        QString name;
        EntryName target;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        bool encrypted = false;
        bool symlink = false;
        bool text = false;
        bool superseded = false; // a later entry gives the same file
        QDateTime modified;
    };

    bool Open();
    bool ReadEntries(std::int32_t ifnc, const UnzipNameBlock& ifnv, std::int32_t xfnc,
                     const UnzipNameBlock& xfnv);
    std::int32_t List();
    std::int32_t Refusal();
    // Whether the target's disk holds `bytes` more and still keeps the free room asked for.
    std::int32_t RoomFor(qint64 bytes);
    // A write that failed: when the disk is now below the free room asked for, it was for room.
    void NoteWriteTrouble(bool resourceError = false);
    std::int32_t Test();
    std::int32_t Extract();
    std::int32_t ExtractFile(const Entry& entry, const QString& folder);
    std::int32_t ToStdOut(const Entry& entry);
    // Streams the entry's data to `sink`, checking its size, the run's total and its CRC.
    std::int32_t ReadEntry(const Entry& entry, const std::function<bool(const char*, qint64)>& sink);
    bool MakeFolders(const QString& relativeFolder, QString& folder);
    bool MayWrite(const Entry& entry, const QString& targetPath, const QFileInfo& existing);
    bool ServiceStops(const Entry& entry);
    void Print(const QString& text) const;
    bool chatty() const { return m_options.fQuiet == 0; }

    const DCL& m_options;
    USERFUNCTIONS& m_functions;
    ExtractionLimits m_limits;
    ExtractionReport& m_report;
    QString m_zipPath;
    QString m_extractDir;
    zip* m_archive = nullptr;
    std::vector<Entry> m_entries;
    // Folders made and checked this run, by their path relative to the extraction folder.
    QHash<QString, QString> m_readyFolders;
    QByteArray m_password;
    qint64 m_written = 0;
    bool m_replaceAll = false;
    bool m_replaceNone = false;
    bool m_passwordFailed = false;
    bool m_limitExceeded = false;
};

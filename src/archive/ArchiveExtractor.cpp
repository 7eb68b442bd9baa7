#include "ArchiveExtractor.h"

#include "PrintPieces.h"
#include "RawCentralDirectory.h"
#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 ChunkBytes = qint64(256) * 1024;
// The print callback's buffer holds 32801 bytes.
constexpr qsizetype PrintPieceBytes = 32768;

std::int32_t worst(std::int32_t a, std::int32_t b)
{
    return std::max(a, b);
}

// The library's wildcards: "*" and "?" match any characters, "/" included.
std::vector<QRegularExpression> matchers(std::int32_t count, const UnzipNameBlock& names, bool caseBlind)
{
    std::vector<QRegularExpression> result;
    for (std::int32_t i = 0; i < std::min(count, UnzipNameSlots); ++i) {
        const QString& pattern = names.at(static_cast<std::size_t>(i));
        if (pattern.isEmpty())
            continue;
        QString expression = QRegularExpression::escape(pattern);
        expression.replace(QLatin1String("\\*"), QLatin1String(".*"))
            .replace(QLatin1String("\\?"), QLatin1String("."));
        result.emplace_back(QRegularExpression::anchoredPattern(expression),
                            caseBlind ? QRegularExpression::CaseInsensitiveOption
                                      : QRegularExpression::NoPatternOption);
    }
    return result;
}

bool matchesAny(const QString& name, const std::vector<QRegularExpression>& matchers)
{
    return std::any_of(matchers.cbegin(), matchers.cend(),
                       [&name](const QRegularExpression& matcher) { return matcher.match(name).hasMatch(); });
}

QString methodName(std::uint16_t method)
{
    switch (method) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Defl:N");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    default:
        return QStringLiteral("Unk:%1").arg(method);
    }
}

} // namespace

ArchiveExtractor::ArchiveExtractor(const DCL& options, USERFUNCTIONS& functions,
                                   const ExtractionLimits& limits, ExtractionReport& report)
    : m_options(options), m_functions(functions), m_limits(limits), m_report(report),
      m_zipPath(QString(options.lpszZipFN).replace(u'\\', u'/')),
      m_extractDir(QString(options.lpszExtractDir).replace(u'\\', u'/'))
{
    if (m_extractDir.isEmpty())
        m_extractDir = QDir::currentPath();
    // The host spells its folders without regard to case, as its old file system allowed.
    m_extractDir = ResolveCaseInsensitivePath(QFileInfo(m_extractDir).absoluteFilePath());
    if (!m_zipPath.isEmpty())
        m_zipPath = ResolveCaseInsensitivePath(QFileInfo(m_zipPath).absoluteFilePath());
}

ArchiveExtractor::~ArchiveExtractor()
{
    if (m_archive)
        zip_discard(m_archive);
}

void ArchiveExtractor::Print(const QString& text) const
{
    PrintInPieces(m_functions.print, text.toUtf8(), PrintPieceBytes);
}

std::int32_t ArchiveExtractor::Run(std::int32_t ifnc, const UnzipNameBlock& ifnv, std::int32_t xfnc,
                                   const UnzipNameBlock& xfnv)
{
    if (!Open())
        return PK_NOZIP;
    if (!ReadEntries(ifnc, ifnv, xfnc, xfnv))
        return PK_BADERR;
    if (m_options.nzflag != 0) {
        int length = 0;
        const char* comment = zip_get_archive_comment(m_archive, &length, ZIP_FL_ENC_GUESS);
        if (comment && length > 0)
            Print(QString::fromUtf8(comment, length) + u'\n');
    }
    if (m_options.nvflag != 0)
        return List();
    // Asking for the comment asks for nothing else: the library then neither tests nor extracts.
    if (m_options.nzflag != 0)
        return PK_OK;
    if (m_entries.empty() && ifnc == 0) {
        Print(QStringLiteral("warning:  ") + m_zipPath + QStringLiteral(" is empty\n"));
        return PK_WARN;
    }
    if (ifnc > 0 && m_entries.empty()) {
        Print(QStringLiteral("caution: filename not matched\n"));
        return PK_FIND;
    }
    const std::int32_t refused = Refusal();
    if (refused != PK_OK)
        return refused;
    return m_options.ntflag != 0 ? Test() : Extract();
}

bool ArchiveExtractor::Open()
{
    if (m_zipPath.isEmpty() || !QFileInfo(m_zipPath).isFile()) {
        Print(QStringLiteral("error:  cannot find or open ") + m_zipPath + u'\n');
        return false;
    }
    int code = 0;
    m_archive = zip_open(QFile::encodeName(m_zipPath).constData(), ZIP_RDONLY, &code);
    if (m_archive)
        return true;
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    Print(QStringLiteral("error:  ") + m_zipPath + QStringLiteral(" is not a readable zip archive (") +
          QString::fromUtf8(zip_error_strerror(&error)) + QStringLiteral(")\n"));
    zip_error_fini(&error);
    return false;
}

bool ArchiveExtractor::ReadEntries(std::int32_t ifnc, const UnzipNameBlock& ifnv, std::int32_t xfnc,
                                   const UnzipNameBlock& xfnv)
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    const auto rawEntries = ReadRawCentralDirectory(m_zipPath);
    if (!rawEntries || rawEntries->size() != static_cast<std::size_t>(count)) {
        Print(QStringLiteral("error:  ") + m_zipPath +
              QStringLiteral(" is damaged (central directory unreadable)\n"));
        return false;
    }
    const bool caseBlind = m_options.C_flag != 0;
    // Compiled once for all entries.
    const std::vector<QRegularExpression> included = matchers(ifnc, ifnv, caseBlind);
    const std::vector<QRegularExpression> excluded = matchers(xfnc, xfnv, caseBlind);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &stat) != 0) {
            Print(QStringLiteral("error:  ") + m_zipPath + QStringLiteral(" is damaged (") +
                  QString::fromUtf8(zip_strerror(m_archive)) + QStringLiteral(")\n"));
            return false;
        }
        Entry entry;
        entry.index = static_cast<std::uint64_t>(i);
        entry.name = QString::fromUtf8(stat.name ? stat.name : "");
        if (ifnc > 0 && !matchesAny(entry.name, included))
            continue;
        if (xfnc > 0 && matchesAny(entry.name, excluded))
            continue;
        entry.size = stat.size;
        entry.compressedSize = stat.comp_size;
        entry.crc = stat.crc;
        entry.method = stat.comp_method;
        entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
        entry.modified = QDateTime::fromSecsSinceEpoch(stat.mtime);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_archive, entry.index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.symlink = ((attributes >> 16) & S_IFMT) == S_IFLNK;
        entry.target = EntryName::Check(entry.name, m_options.ndflag != 0, m_options.SpaceToUnderscore != 0);
        const QByteArray& raw = rawEntries->at(static_cast<std::size_t>(i)).name;
        entry.text = rawEntries->at(static_cast<std::size_t>(i)).text;
        if (raw.contains('\0'))
            entry.target = {EntryName::Kind::Rejected, QString(), QStringLiteral("NUL character in name")};
        else if (std::any_of(raw.cbegin(), raw.cend(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            entry.target = {EntryName::Kind::Rejected, QString(),
                            QStringLiteral("control character in name")};
        m_entries.push_back(std::move(entry));
    }
    return true;
}

std::int32_t ArchiveExtractor::List()
{
    std::uint64_t totalSize = 0;
    std::uint64_t totalCompressed = 0;
    for (const Entry& entry : m_entries) {
        const QDate date = entry.modified.date();
        const QTime time = entry.modified.time();
        const unsigned factor =
            entry.size == 0 ? 0
                            : static_cast<unsigned>(100 - std::min<std::uint64_t>(100, entry.compressedSize *
                                                                                           100 / entry.size));
        const QByteArray name = entry.name.toUtf8();
        const QByteArray method = methodName(entry.method).toUtf8();
        if (m_functions.message)
            m_functions.message(static_cast<unsigned long>(entry.size),
                                static_cast<unsigned long>(entry.compressedSize), factor,
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                static_cast<unsigned>(date.year()), static_cast<unsigned>(time.hour()),
                                static_cast<unsigned>(time.minute()), ' ', name.constData(),
                                method.constData(), entry.crc, entry.encrypted ? 'E' : ' ');
        totalSize += entry.size;
        totalCompressed += entry.compressedSize;
    }
    m_functions.TotalSize = static_cast<std::uint32_t>(totalSize);
    m_functions.TotalSizeComp = static_cast<std::uint32_t>(totalCompressed);
    m_functions.NumMembers = static_cast<std::uint32_t>(m_entries.size());
    m_functions.CompFactor = totalSize == 0
                                 ? 0
                                 : static_cast<std::uint32_t>(
                                       100 - std::min<std::uint64_t>(100, totalCompressed * 100 / totalSize));
    return PK_OK;
}

std::int32_t ArchiveExtractor::Refusal()
{
    std::int32_t result = PK_OK;
    const auto refuse = [this, &result](const Entry& entry, const QString& reason, std::int32_t code) {
        Print(QStringLiteral("error:  ") +
              (entry.name.isEmpty() ? QStringLiteral("(empty name)") : entry.name) + QStringLiteral(":  ") +
              reason + u'\n');
        result = worst(result, code);
    };
    QHash<QString, Entry*> targets; // by the file's case-folded path
    qint64 declaredTotal = 0;
    for (Entry& entry : m_entries) {
        if (entry.target.kind == EntryName::Kind::Rejected) {
            refuse(entry, QStringLiteral("unsafe name (") + entry.target.reason + u')', PK_ERR);
            continue;
        }
        if (entry.symlink) {
            refuse(entry, QStringLiteral("symbolic link entries are not accepted"), PK_ERR);
            continue;
        }
        if (entry.target.kind == EntryName::Kind::Folder)
            continue;
        if (!zip_compression_method_supported(entry.method, 0)) {
            refuse(entry, QStringLiteral("unsupported compression method ") + QString::number(entry.method),
                   IZ_UNSUP);
            continue;
        }
        // Two entries for one file: the later one is written, as when it overwrote the first, and
        // never both, which a case-blind reader would find as one.
        Entry*& earlier = targets[entry.target.relativePath.toCaseFolded()];
        if (earlier) {
            earlier->superseded = true;
            m_report.duplicates.push_back({earlier->name, entry.name});
            Print(QStringLiteral("warning:  ") + earlier->name +
                  QStringLiteral(":  replaced by the later entry ") + entry.name + u'\n');
        }
        earlier = &entry;
        // Saturates past the limit: many entries of absurd sizes must not wrap the sum around.
        declaredTotal = static_cast<qint64>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(declaredTotal) +
                                        std::min<std::uint64_t>(entry.size, std::uint64_t(1) << 62),
                                    static_cast<std::uint64_t>(m_limits.maxTotalSize) + 1));
    }
    if (declaredTotal > m_limits.maxTotalSize) {
        Print(QStringLiteral("error:  ") + m_zipPath + QStringLiteral(" would extract beyond the limit of ") +
              QString::number(m_limits.maxTotalSize) + QStringLiteral(" bytes\n"));
        result = worst(result, PK_ERR);
    } else if (m_options.ntflag == 0 && m_options.ncflag == 0) {
        result = worst(result, RoomFor(declaredTotal));
    }
    if (result != PK_OK)
        Print(QStringLiteral("error:  ") + m_zipPath + QStringLiteral(" refused: nothing extracted\n"));
    return result;
}

std::int32_t ArchiveExtractor::RoomFor(qint64 bytes)
{
    // The extraction folder may not exist yet: its disk is that of the nearest folder that does.
    QFileInfo folder(m_extractDir);
    while (!folder.exists() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    const QStorageInfo disk(folder.absoluteFilePath());
    if (!disk.isValid())
        return PK_OK; // nothing known: writing will tell
    const qint64 available = disk.bytesAvailable();
    if (bytes + m_limits.keepFree <= available)
        return PK_OK;
    m_report.outOfRoom = true;
    Print(QStringLiteral("error:  ") + m_zipPath + QStringLiteral(" needs ") + QString::number(bytes) +
          QStringLiteral(" bytes, and only ") + QString::number(std::max<qint64>(available, 0)) +
          QStringLiteral(" are free on ") + disk.rootPath() + QStringLiteral(" (") +
          QString::number(m_limits.keepFree) + QStringLiteral(" must stay free)\n"));
    return PK_DISK;
}

void ArchiveExtractor::NoteWriteTrouble(bool resourceError)
{
    if (resourceError) {
        m_report.outOfRoom = true;
        return;
    }
    const QStorageInfo disk(m_extractDir);
    if (disk.isValid() && disk.bytesAvailable() < m_limits.keepFree)
        m_report.outOfRoom = true;
}

bool ArchiveExtractor::ServiceStops(const Entry& entry)
{
    if (!m_functions.service)
        return false;
    const QByteArray name = entry.name.toUtf8();
    return m_functions.service(name.constData(), static_cast<unsigned long>(entry.size)) != 0;
}

std::int32_t ArchiveExtractor::ReadEntry(const Entry& entry,
                                         const std::function<bool(const char*, qint64)>& sink)
{
    zip_file_t* file = nullptr;
    if (!entry.encrypted) {
        file = zip_fopen_index(m_archive, entry.index, 0);
    } else {
        // The last good password is tried first, then the user is asked, three times at most.
        for (int attempt = 0; attempt < 4 && !file; ++attempt) {
            if (attempt > 0 || m_password.isEmpty()) {
                if (!m_functions.password)
                    break;
                char buffer[257] = {};
                const QByteArray name = entry.name.toUtf8();
                if (m_functions.password(buffer, sizeof(buffer), "Enter password for: ", name.constData()) !=
                    0)
                    break;
                m_password = QByteArray(buffer);
            }
            file = zip_fopen_index_encrypted(m_archive, entry.index, 0, m_password.constData());
            if (!file && zip_error_code_zip(zip_get_error(m_archive)) != ZIP_ER_WRONGPASSWD)
                break;
        }
        if (!file &&
            (zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_WRONGPASSWD ||
             zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_NOPASSWD || m_password.isEmpty())) {
            Print(QStringLiteral("skipping: ") + entry.name + QStringLiteral("  incorrect password\n"));
            m_passwordFailed = true;
            return PK_WARN;
        }
    }
    if (!file) {
        Print(QStringLiteral("error:  cannot read ") + entry.name + QStringLiteral(" (") +
              QString::fromUtf8(zip_strerror(m_archive)) + QStringLiteral(")\n"));
        return PK_BADERR;
    }
    std::vector<char> buffer(static_cast<std::size_t>(ChunkBytes));
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::int32_t result = PK_OK;
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            Print(QStringLiteral("error:  ") + entry.name + QStringLiteral(":  ") +
                  (code == ZIP_ER_CRC ? QStringLiteral("bad CRC")
                                      : QString::fromUtf8(zip_file_strerror(file))) +
                  u'\n');
            result = code == ZIP_ER_EOF ? PK_EOF : PK_ERR;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<std::uint64_t>(got);
        // The declared size was checked against the limits; data beyond it is a lie.
        if (total > entry.size) {
            Print(QStringLiteral("error:  ") + entry.name +
                  QStringLiteral(":  more data than its declared size of ") + QString::number(entry.size) +
                  QStringLiteral(" bytes\n"));
            result = PK_ERR;
            break;
        }
        if (m_written + static_cast<qint64>(total) > m_limits.maxTotalSize) {
            Print(QStringLiteral("error:  ") + m_zipPath +
                  QStringLiteral(":  extraction passes the limit of ") +
                  QString::number(m_limits.maxTotalSize) + QStringLiteral(" bytes\n"));
            m_limitExceeded = true;
            result = PK_ERR;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        if (!sink(buffer.data(), got)) {
            result = PK_DISK;
            break;
        }
    }
    zip_fclose(file);
    if (result == PK_OK && total != entry.size) {
        Print(QStringLiteral("error:  ") + entry.name + QStringLiteral(":  ") + QString::number(total) +
              QStringLiteral(" bytes instead of the declared ") + QString::number(entry.size) + u'\n');
        result = PK_ERR;
    }
    if (result == PK_OK && static_cast<std::uint32_t>(crc) != entry.crc) {
        Print(QStringLiteral("error:  ") + entry.name + QStringLiteral(":  bad CRC\n"));
        result = PK_ERR;
    }
    if (result == PK_OK)
        m_written += static_cast<qint64>(total);
    return result;
}

std::int32_t ArchiveExtractor::Test()
{
    std::int32_t result = PK_OK;
    for (const Entry& entry : m_entries) {
        if (entry.target.kind != EntryName::Kind::File)
            continue;
        if (ServiceStops(entry))
            return IZ_CTRLC;
        const std::int32_t status = ReadEntry(entry, [](const char*, qint64) { return true; });
        if (status == PK_OK && m_options.fQuiet < 2)
            Print(QStringLiteral("    testing: ") + entry.name + QStringLiteral("   OK\n"));
        result = worst(result, status);
        if (m_limitExceeded)
            break;
    }
    if (result == PK_OK && m_options.fQuiet < 2)
        Print(QStringLiteral("No errors detected in compressed data of ") + m_zipPath +
              QStringLiteral(".\n"));
    return result;
}

bool ArchiveExtractor::MakeFolders(const QString& relativeFolder, QString& folder)
{
    // Most entries share their folder: once made and checked, it is not looked at again this run.
    const auto ready = m_readyFolders.constFind(relativeFolder);
    if (ready != m_readyFolders.cend()) {
        folder = *ready;
        return true;
    }
    folder = m_extractDir;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Print(QStringLiteral("error:  cannot create folder ") + folder + u'\n');
        NoteWriteTrouble();
        return false;
    }
    for (const QString& part : relativeFolder.split(u'/', Qt::SkipEmptyParts)) {
        folder += u'/' + part;
        const QFileInfo info(folder);
        // A link already in the extraction folder must not carry an entry somewhere else.
        if (info.isSymLink()) {
            Print(QStringLiteral("error:  ") + folder +
                  QStringLiteral(" is a symbolic link: not followed\n"));
            return false;
        }
        if (!info.isDir() && !QDir().mkdir(folder)) {
            Print(QStringLiteral("error:  cannot create folder ") + folder + u'\n');
            NoteWriteTrouble();
            return false;
        }
    }
    m_readyFolders.insert(relativeFolder, folder);
    return true;
}

bool ArchiveExtractor::MayWrite(const Entry& entry, const QString& targetPath, const QFileInfo& existing)
{
    const bool exists = existing.exists() || existing.isSymLink();
    if (m_options.nfflag != 0 && !exists)
        return false;
    if ((m_options.nfflag != 0 || m_options.ExtractOnlyNewer != 0) && exists &&
        entry.modified.toSecsSinceEpoch() <= existing.lastModified().toSecsSinceEpoch() + 1)
        return false;
    if (!exists || m_options.noflag != 0 || m_replaceAll)
        return true;
    if (m_options.PromptToOverwrite == 0 || m_replaceNone || !m_functions.replace)
        return false;
    QByteArray name = targetPath.toUtf8().left(255);
    name.append('\0');
    switch (m_functions.replace(name.data())) {
    case IDM_REPLACE_NO:
        return false;
    case IDM_REPLACE_NONE:
        m_replaceNone = true;
        return false;
    case IDM_REPLACE_ALL:
        m_replaceAll = true;
        return true;
    default:
        return true;
    }
}

std::int32_t ArchiveExtractor::ToStdOut(const Entry& entry)
{
    // Whole, so that no piece starts on a line feed where a read chunk happened to end; the text
    // the pieces go to holds the whole entry anyway.
    QByteArray content;
    const std::int32_t result = ReadEntry(entry, [&content](const char* data, qint64 size) {
        content.append(data, size);
        return true;
    });
    PrintInPieces(m_functions.print, content, PrintPieceBytes);
    return result;
}

std::int32_t ArchiveExtractor::ExtractFile(const Entry& entry, const QString& folder)
{
    const QString targetPath = folder + u'/' + entry.target.relativePath.section(u'/', -1);
    // One look at the target serves the folder check and the overwrite rules.
    const QFileInfo target(targetPath);
    if (target.isDir() && !target.isSymLink()) {
        Print(QStringLiteral("error:  ") + targetPath + QStringLiteral(" is a folder: not replaced\n"));
        return PK_DISK;
    }
    if (!MayWrite(entry, targetPath, target))
        return PK_OK;
    QTemporaryFile temporary(folder + QStringLiteral("/.unzip-XXXXXX"));
    if (!temporary.open()) {
        Print(QStringLiteral("error:  cannot create ") + targetPath + QStringLiteral(" (") +
              temporary.errorString() + QStringLiteral(")\n"));
        NoteWriteTrouble();
        return PK_DISK;
    }
    QString writeError;
    // Text entries get CR LF line ends when asked, as on the system the packets come from.
    const bool convert = m_options.naflag != 0 && entry.text;
    char previous = 0;
    QByteArray converted;
    const std::int32_t result = ReadEntry(entry, [&](const char* data, qint64 size) {
        if (convert) {
            converted.clear();
            for (qint64 i = 0; i < size; ++i) {
                if (data[i] == '\n' && previous != '\r')
                    converted.append('\r');
                converted.append(data[i]);
                previous = data[i];
            }
            data = converted.constData();
            size = converted.size();
        }
        if (temporary.write(data, size) == size)
            return true;
        writeError = temporary.errorString();
        return false;
    });
    if (result != PK_OK) {
        if (!writeError.isEmpty()) {
            Print(QStringLiteral("error:  cannot write ") + targetPath + QStringLiteral(" (") + writeError +
                  QStringLiteral(")\n"));
            NoteWriteTrouble(temporary.error() == QFileDevice::ResourceError);
        }
        return result;
    }
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
    if (!temporary.flush()) {
        Print(QStringLiteral("error:  cannot write ") + targetPath + QStringLiteral(" (") +
              temporary.errorString() + QStringLiteral(")\n"));
        NoteWriteTrouble(temporary.error() == QFileDevice::ResourceError);
        return PK_DISK;
    }
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(entry.modified.toSecsSinceEpoch()), 0}};
    utimensat(AT_FDCWD, temporaryName.constData(), times, 0);
    // rename() replaces an existing file (or a link, never following it) in one step.
    if (std::rename(temporaryName.constData(), QFile::encodeName(targetPath).constData()) != 0) {
        Print(QStringLiteral("error:  cannot replace ") + targetPath + u'\n');
        NoteWriteTrouble();
        return PK_DISK;
    }
    temporary.setAutoRemove(false);
    if (chatty())
        Print((entry.method == ZIP_CM_STORE ? QStringLiteral(" extracting: ")
                                            : QStringLiteral("  inflating: ")) +
              targetPath + u'\n');
    return PK_OK;
}

std::int32_t ArchiveExtractor::Extract()
{
    std::int32_t result = PK_OK;
    int extracted = 0;
    for (const Entry& entry : m_entries) {
        if (entry.superseded && m_options.ncflag == 0)
            continue;
        if (ServiceStops(entry))
            return worst(result, IZ_CTRLC);
        const bool honor = m_options.ndflag != 0;
        if (entry.target.kind == EntryName::Kind::Folder) {
            QString folder;
            if (honor && m_options.ncflag == 0 && !MakeFolders(entry.target.relativePath, folder))
                result = worst(result, PK_DISK);
            continue;
        }
        std::int32_t status = PK_OK;
        if (m_options.ncflag != 0) {
            status = ToStdOut(entry);
        } else {
            QString folder;
            const QString relativeFolder = honor ? entry.target.relativePath.section(u'/', 0, -2) : QString();
            status = MakeFolders(relativeFolder, folder) ? ExtractFile(entry, folder) : PK_DISK;
        }
        if (status == PK_OK)
            ++extracted;
        result = worst(result, status);
        if (m_limitExceeded)
            break;
    }
    if (m_passwordFailed && extracted == 0)
        return IZ_BADPWD;
    return result;
}

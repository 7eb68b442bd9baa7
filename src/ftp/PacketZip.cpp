#include "PacketZip.h"

#include "archive/CGUnzipFiles.h"
#include "archive/CGZipFiles.h"
#include "archive/LibzipLibrary.h"
#include "util/ObjectError.h"

#include <stdexcept>

namespace PacketZip {

namespace {
constexpr qint32 EmptyArchiveWarning = 1;

QString Explained(const QString& what, const QString& zipPath, const QString& reason)
{
    return what + u' ' + zipPath + QStringLiteral(": ") + reason.trimmed();
}

[[noreturn]] void Fail(const QString& what, const QString& zipPath, const QString& reason)
{
    throw std::runtime_error(Explained(what, zipPath, reason).toStdString());
}
} // namespace

void Make(const QString& zipPath, const QStringList& files, const QString& wholeFolder)
{
    try {
        CGZipFiles zip;
        zip.setZipFileName(zipPath);
        for (const QString& file : files)
            zip.AddFile(file);
        if (zip.TestFile() && !wholeFolder.isEmpty())
            zip.AddFile(wholeFolder);
        const qint32 result = zip.MakeZipFile();
        if (result != 0)
            Fail(QStringLiteral("impossibile creare"), zipPath, zip.GetLastMessage());
    } catch (const ObjectError& e) {
        Fail(QStringLiteral("impossibile creare"), zipPath, e.description());
    }
}

ExtractionReport Extract(const QString& zipPath, const QString& extractDir)
{
    using Kind = ExtractFailure::Kind;
    const QString what = QStringLiteral("impossibile estrarre");
    const auto library = std::make_shared<LibzipLibrary>();
    try {
        CGUnzipFiles unzip(library);
        unzip.setZipFileName(zipPath);
        unzip.setExtractDir(extractDir + u'/');
        unzip.setHonorDirectories(false);
        const qint32 result = unzip.Unzip(QString(), QString());
        // The library warns about an archive without entries; having nothing to unpack is not damage.
        if (result == EmptyArchiveWarning && unzip.GetLastMessage().trimmed().endsWith(u" is empty"))
            return {};
        if (result == PK_DISK)
            throw ExtractFailure(library->LastExtraction().outOfRoom ? Kind::NoRoom : Kind::HostSide,
                                 Explained(what, zipPath, unzip.GetLastMessage()));
        if (result != 0)
            throw ExtractFailure(Kind::Damaged, Explained(what, zipPath, unzip.GetLastMessage()));
    } catch (const ObjectError& e) {
        throw ExtractFailure(Kind::HostSide, Explained(what, zipPath, e.description()));
    }
    return library->LastExtraction();
}

} // namespace PacketZip

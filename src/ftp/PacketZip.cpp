#include "PacketZip.h"

#include "archive/CGUnzipFiles.h"
#include "archive/CGZipFiles.h"
#include "util/ObjectError.h"

#include <stdexcept>

namespace PacketZip {

namespace {
constexpr qint32 EmptyArchiveWarning = 1;

[[noreturn]] void Fail(const QString& what, const QString& zipPath, const QString& reason)
{
    const QString text = what + u' ' + zipPath + QStringLiteral(": ") + reason.trimmed();
    throw std::runtime_error(text.toStdString());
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

void Extract(const QString& zipPath, const QString& extractDir)
{
    try {
        CGUnzipFiles unzip;
        unzip.setZipFileName(zipPath);
        unzip.setExtractDir(extractDir + u'/');
        unzip.setHonorDirectories(false);
        const qint32 result = unzip.Unzip(QString(), QString());
        // The library warns about an archive without entries; having nothing to unpack is not damage.
        if (result == EmptyArchiveWarning && unzip.GetLastMessage().trimmed().endsWith(u" is empty"))
            return;
        if (result != 0)
            Fail(QStringLiteral("impossibile estrarre"), zipPath, unzip.GetLastMessage());
    } catch (const ObjectError& e) {
        Fail(QStringLiteral("impossibile estrarre"), zipPath, e.description());
    }
}

} // namespace PacketZip

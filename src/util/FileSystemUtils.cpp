#include "util/FileSystemUtils.h"

#include "util/ObjectError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The file system takes no NUL inside a name; Qt would cut the name there and find something else.
bool IsUsablePath(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(u'\0'));
}

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

bool LstatOk(const QString& path, struct stat& info)
{
    return IsUsablePath(path) && ::lstat(Native(path).constData(), &info) == 0;
}

// The run-time error numbers and texts the old host reported for file failures.
struct RuntimeError
{
    std::int32_t number;
    QString description;
};

RuntimeError FromErrno(int error, const QString& path)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOENT:
        return {53, QStringLiteral("File not found: %1 (%2)").arg(path, reason)};
    case EACCES:
    case EPERM:
    case EROFS:
        return {70, QStringLiteral("Permission denied: %1 (%2)").arg(path, reason)};
    case ENOSPC:
        return {61, QStringLiteral("Disk full: %1 (%2)").arg(path, reason)};
    default:
        return {75, QStringLiteral("Path/File access error: %1 (%2)").arg(path, reason)};
    }
}

// Clears a read-only mark the way "normal attributes" did; a failure shows up at the deletion.
void MakeWritable(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(Native(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        ::chmod(Native(path).constData(), info.st_mode | S_IWUSR);
}

QStringList ListPlainFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}

} // namespace

bool FolderExists(const QString& path)
{
    return IsUsablePath(path) && QFileInfo(path).isDir();
}

bool FileExists(const QString& path)
{
    if (!IsUsablePath(path))
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool FolderIsEmpty(const QString& folder)
{
    if (!IsUsablePath(folder))
        return false;
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return true; // listing "<file>/*" finds nothing
    if (!info.isReadable() || !info.isExecutable())
        return false;
    return ListPlainFiles(folder).isEmpty();
}

QString StripNulls(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return (nul >= 0 ? text.left(nul) : text).trimmed();
}

std::int32_t DeleteFolderTree(const QString& folder)
{
    const QString root = StripNulls(folder);
    struct stat rootInfo
    {
    };
    if (!LstatOk(root, rootInfo) || !S_ISDIR(rootInfo.st_mode))
        return 0;
    const QStringList entries = QDir(root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        const QString path = root + u'/' + name;
        struct stat info
        {
        };
        if (::lstat(Native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (const std::int32_t result = DeleteFolderTree(path); result != 0)
                return result;
            continue;
        }
        MakeWritable(path);
        if (::unlink(Native(path).constData()) != 0)
            return errno;
    }
    ::rmdir(Native(root).constData());
    return 0;
}

void EmptyFolder(const QString& folder, const QString& pattern,
                 const std::function<bool(const QString& path)>& keep)
{
    const QString filter = (pattern == u"*.*") ? QStringLiteral("*") : pattern;
    // Without QDir::CaseSensitive the pattern ignores letter case, as the old file system did.
    const QStringList names = QDir(folder).entryList(
        {filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    // The listing is taken whole before the first deletion, so deleting does not disturb it.
    for (const QString& name : names) {
        const QString path = folder + u'/' + name;
        struct stat info
        {
        };
        if (::lstat(Native(path).constData(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        if (keep && keep(path))
            continue;
        MakeWritable(path);
        if (::unlink(Native(path).constData()) != 0) {
            const RuntimeError failure = FromErrno(errno, path);
            throw ObjectError(failure.number, QStringLiteral("EmptyFolder"), failure.description);
        }
    }
}

bool Copy_Files_Folder(QString& sourceFolder, QString& destinationFolder, const CopyErrorSink& showError)
{
    if (!sourceFolder.endsWith(u'/'))
        sourceFolder += u'/';
    if (!destinationFolder.endsWith(u'/'))
        destinationFolder += u'/';

    auto fail = [&](const RuntimeError& failure) {
        const QString text = QStringLiteral("Error in Copy_Files_Folder()\r\n%1: %2")
                                 .arg(failure.number)
                                 .arg(failure.description);
        if (showError)
            showError(text);
        else
            qWarning("%s", qUtf8Printable(text));
        return false;
    };

    const QStringList names = ListPlainFiles(sourceFolder);
    for (const QString& name : names) {
        QCoreApplication::processEvents();
        if (!FolderExists(destinationFolder) && ::mkdir(Native(destinationFolder).constData(), 0777) != 0)
            return fail(FromErrno(errno == EEXIST ? ENOTDIR : errno, destinationFolder));
        QString reason;
        if (!SafeCopy(sourceFolder + name, destinationFolder + name, reason))
            return fail(
                {75, QStringLiteral("Path/File access error: %1 (%2)").arg(sourceFolder + name, reason)});
    }
    return true;
}

bool SafeCopy(const QString& source, const QString& destination, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError) {
            error = in.errorString();
            return false;
        }
        if (out.write(buffer) != buffer.size()) {
            error = out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    QFile::setPermissions(destination, in.permissions());
    return true;
}

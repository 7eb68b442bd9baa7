#include "flags/FlagsFile.h"

#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace {

const QString FileName = FlagsFileName;

// The outbox as it exists on disk: "Outbox" reaches a folder created as "outbox".
QString ExistingFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return folder;
    const QFileInfo info(folder);
    const QString real = ResolveCaseInsensitive(info.path(), info.fileName());
    return real.isEmpty() ? QString() : QDir(info.path()).filePath(real);
}

// The field holds single-byte text of the office's code page.
QByteArray SingleByte(const QString& text)
{
    QStringEncoder encoder("windows-1252");
    if (encoder.isValid()) {
        QByteArray bytes = encoder.encode(text);
        if (!encoder.hasError())
            return bytes;
    }
    return text.toLatin1();
}

} // namespace

bool WriteFlagsFile(const QString& outboxFolder, const QString& flags)
{
    if (flags.isEmpty())
        return false;
    const QString folder = ExistingFolder(outboxFolder);
    if (folder.isEmpty())
        return false;
    const QString existing = ResolveCaseInsensitive(folder, FileName);
    QSaveFile file(QDir(folder).filePath(existing.isEmpty() ? FileName : existing));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(SingleByte(flags) + "\r\n");
    return file.commit();
}

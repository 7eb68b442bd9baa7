#include "ImagesPacket.h"

#include "PacketZip.h"
#include "RemoveFile.h"
#include "util/CaseInsensitivePath.h"
#include "util/Windows1252.h"

#include <QFile>
#include <QHash>

#include <limits>
#include <stdexcept>

namespace ImagesPacket {

namespace {

const QString ImagesPacketLog =
    QStringLiteral("Creazione ") + QStringLiteral("pktIMG") + QStringLiteral(".zip");

// Leading decimal digits of text, as a number (0 when there are none).
qint64 LeadingNumber(QStringView text)
{
    qint64 value = 0;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit() || value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// Image name (lower case) -> sizes the device reported for it.
QMultiHash<QString, qint64> ReadImageList(const QString& listPath)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("impossibile leggere " + listPath.toStdString());
    QString text = DecodeUtf8OrWindows1252(file.readAll());
    // A final line end does not start another line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    if (text.endsWith(u'\r'))
        text.chop(1);
    if (text.isEmpty())
        throw std::runtime_error("l'elenco immagini " + listPath.toStdString() + " non ha righe");

    QMultiHash<QString, qint64> held;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype semicolon = line.indexOf(u';');
        if (semicolon < 0)
            throw std::runtime_error("l'elenco immagini " + listPath.toStdString() +
                                     " ha una riga senza \";\"");
        held.insert(line.left(semicolon).toLower(), LeadingNumber(QStringView(line).mid(semicolon + 1)));
    }
    return held;
}

} // namespace

void BuildFull(const MailboxPaths& paths, const LogFn& log)
{
    if (FolderSnapshot::Files(paths.images).isEmpty())
        return;
    log(ImagesPacketLog);
    PacketZip::Make(paths.temp + u'/' + QLatin1String(PacketName), {paths.images + QStringLiteral("/*.*")});
}

void BuildFromList(const MailboxPaths& paths, const LogFn& log, const QString& received)
{
    const QString listPacket =
        received.isEmpty() ? JoinCaseInsensitive(paths.temp, QLatin1String(ListPacketName)) : received;
    PacketZip::Extract(listPacket, paths.temp);
    RemoveFile(listPacket);
    const QString listPath = JoinCaseInsensitive(paths.temp, QStringLiteral("lstIMG.txt"));

    const QList<FileStamp> images = FolderSnapshot::Files(paths.images);
    if (!images.isEmpty()) {
        log(ImagesPacketLog);
        const QMultiHash<QString, qint64> held = ReadImageList(listPath);
        QStringList missing;
        for (const FileStamp& image : images) {
            // The device reports sizes as 32-bit numbers.
            const qint64 size = image.size & 0xFFFFFFFF;
            if (!held.values(image.name.toLower()).contains(size))
                missing.append(paths.images + u'/' + image.name);
        }
        // The answer to this list replaces any earlier images packet: added to, it would carry
        // again the images the device just said it holds.
        const QString earlier = JoinCaseInsensitive(paths.temp, QLatin1String(PacketName));
        if (QFile::exists(earlier))
            RemoveFile(earlier);
        // A device that holds every image gets no packet.
        if (!missing.isEmpty())
            PacketZip::Make(paths.temp + u'/' + QLatin1String(PacketName), missing,
                            paths.images + QStringLiteral("/*.*"));
    }
    RemoveFile(listPath);
}

} // namespace ImagesPacket

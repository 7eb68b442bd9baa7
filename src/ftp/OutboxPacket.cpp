#include "OutboxPacket.h"

#include "PacketZip.h"
#include "RemoveFile.h"

#include <QFileInfo>

#include <chrono>
#include <limits>
#include <stdexcept>

namespace OutboxPacket {

qint64 SystemClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Manifest Build(const MailboxPaths& paths, const LogFn& log, const ClockFn& clock)
{
    Manifest manifest;
    const qint64 started = clock();
    const std::optional<PacketSources> sources = PacketSources::Of(paths.outbox);
    const QList<FileStamp> before = FolderSnapshot::Files(paths.outbox);
    if (before.isEmpty())
        return manifest;
    log(QStringLiteral("Creazione ") + QStringLiteral("pktPC") + QStringLiteral(".zip"));
    const QString packet = paths.temp + u'/' + QLatin1String(PacketName);
    PacketZip::Make(packet, {paths.outbox + QStringLiteral("/*.*")});
    manifest.built = true;
    manifest.packet = FileIdentity::Of(packet);
    manifest.files = FolderSnapshot::Unchanged(before, FolderSnapshot::Files(paths.outbox));
    if (sources && sources->SettledBefore(started) && PacketSources::Of(paths.outbox) == sources)
        manifest.sources = sources;
    return manifest;
}

bool StillCurrent(const MailboxPaths& paths, const Manifest* built)
{
    return built && built->built && built->sources && built->packet &&
           FileIdentity::Of(paths.temp + u'/' + QLatin1String(PacketName)) == built->packet &&
           PacketSources::Of(paths.outbox) == built->sources;
}

Manifest Rebuild(const MailboxPaths& paths, const LogFn& log)
{
    const QString packet = paths.temp + u'/' + QLatin1String(PacketName);
    if (QFileInfo(packet).isFile())
        RemoveFile(packet);
    return Build(paths, log);
}

void ClearDownloaded(const MailboxPaths& paths, const Manifest* manifest)
{
    const QList<FileStamp> present = FolderSnapshot::Files(paths.outbox);
    if (present.isEmpty())
        throw std::runtime_error("l'OutBox " + paths.outbox.toStdString() + " non contiene file");

    const QFileInfo packet(paths.temp + u'/' + QLatin1String(PacketName));
    const qint64 packetWritten =
        packet.exists() ? packet.lastModified().toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    for (const FileStamp& file : present) {
        const bool inPacket = manifest ? manifest->files.contains(file) : file.modifiedMs <= packetWritten;
        if (!inPacket)
            continue;
        RemoveFile(paths.outbox + u'/' + file.name);
    }
}

Delivery StartDelivery(const QString& packetPath, std::shared_ptr<const Manifest> remembered)
{
    Delivery delivery;
    delivery.packetPath = packetPath;
    delivery.file = FileIdentity::Of(packetPath);
    delivery.nothingRemembered = !remembered;
    if (remembered && delivery.file && remembered->packet == delivery.file)
        delivery.content = std::move(remembered);
    return delivery;
}

Cleared ClearDelivered(const MailboxPaths& paths, const Delivery& delivery)
{
    if (!delivery.file)
        return Cleared::Nothing;
    const bool stillThere = FileIdentity::Of(delivery.packetPath) == delivery.file;
    if (!delivery.content && !(delivery.nothingRemembered && stillThere))
        return Cleared::Nothing;
    ClearDownloaded(paths, delivery.content.get());
    if (!stillThere)
        return Cleared::PacketReplaced;
    RemoveFile(delivery.packetPath);
    return Cleared::Packet;
}

} // namespace OutboxPacket

#include "DataPacket.h"

#include "PacketZip.h"
#include "RemoveFile.h"
#include "util/CaseInsensitivePath.h"
#include "util/DurableFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace DataPacket {

namespace {

QString TimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Unpacks into a folder of its own first, so a packet that fails half-way leaves nothing in the
// target for the office to import as if it were whole; then moves the files over.
void ExtractWhole(const MailboxPaths& paths, const QString& packet, const QString& target)
{
    const QString staging = paths.mailbox + QStringLiteral("/.scompattamento-") + TimeStamp();
    if (!QDir().mkpath(staging))
        throw std::runtime_error("impossibile creare " + staging.toStdString());
    struct RemoveStaging
    {
        QString folder;
        ~RemoveStaging() { QDir(folder).removeRecursively(); }
    } cleanup{staging};

    PacketZip::Extract(packet, staging);
    if (!QDir().mkpath(target))
        throw std::runtime_error("impossibile creare " + target.toStdString());
    const QStringList files = QDir(staging).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // On disk before they count as arrived: the device deletes its copy once it hears so.
    for (const QString& file : files)
        SyncFile(staging + u'/' + file);
    for (const QString& file : files) {
        const QString destination = JoinCaseInsensitive(target, file);
        if (QFileInfo::exists(destination) && !QFile::remove(destination))
            throw std::runtime_error("impossibile sostituire " + destination.toStdString());
        if (!QFile::rename(staging + u'/' + file, destination))
            throw std::runtime_error("impossibile spostare " + file.toStdString() + " in " +
                                     target.toStdString());
    }
}

// A failure leaves the packet where it is.
QString KeepPacket(const MailboxPaths& paths, const QString& packet, const QString& name)
{
    const QString folder = JoinCaseInsensitive(paths.mailbox, QLatin1String(KeptFolderName));
    const bool created = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("impossibile creare " + folder.toStdString());
    // A time prefix keeps earlier packets of the same name, a count those of the same moment.
    const QString stamped = folder + u'/' + TimeStamp() + u'_' + name;
    QString kept = stamped;
    for (int i = 1; QFileInfo::exists(kept); ++i)
        kept = stamped + u'.' + QString::number(i);
    SyncFile(packet);
    if (!QFile::rename(packet, kept))
        throw std::runtime_error("impossibile spostare " + packet.toStdString() + " in " +
                                 kept.toStdString());
    SyncFolder(folder);
    if (created)
        SyncFolder(paths.mailbox);
    return kept;
}

} // namespace

Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc,
               const QString& received)
{
    Result result;
    const QString packet = received.isEmpty() ? JoinCaseInsensitive(paths.temp, name) : received;
    try {
        ExtractWhole(paths, packet, target);
    } catch (const std::runtime_error& e) {
        result.reason = QString::fromStdString(e.what());
        result.keptAs = KeepPacket(paths, packet, name);
        return result;
    }
    SyncFolder(target);
    result.extracted = true;
    RemoveFile(packet);
    if (expSinc) {
        QFile lock(paths.lockFile);
        if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("impossibile creare " + paths.lockFile.toStdString());
    }
    return result;
}

} // namespace DataPacket

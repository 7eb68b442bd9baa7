#include "DataPacket.h"

#include "PacketZip.h"
#include "RemoveFile.h"
#include "archive/MoveFilesWhole.h"
#include "util/CaseInsensitivePath.h"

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
    const QString failure = MoveFilesWhole(staging, target);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

QString KeepPacket(const MailboxPaths& paths, const QString& packet, const QString& name)
{
    const QString folder = JoinCaseInsensitive(paths.mailbox, QLatin1String(KeptFolderName));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("impossibile creare " + folder.toStdString());
    // A time prefix keeps earlier packets of the same name.
    const QString kept = folder + u'/' + TimeStamp() + u'_' + name;
    if (!QFile::rename(packet, kept))
        throw std::runtime_error("impossibile spostare " + packet.toStdString() + " in " +
                                 kept.toStdString());
    return kept;
}

} // namespace

Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc)
{
    Result result;
    const QString packet = JoinCaseInsensitive(paths.temp, name);
    try {
        ExtractWhole(paths, packet, target);
    } catch (const std::runtime_error& e) {
        result.reason = QString::fromStdString(e.what());
        result.keptAs = KeepPacket(paths, packet, name);
        return result;
    }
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

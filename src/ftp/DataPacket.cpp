#include "DataPacket.h"

#include "PacketZip.h"
#include "util/CaseInsensitivePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <stdexcept>

namespace DataPacket {

namespace {

QString KeepPacket(const MailboxPaths& paths, const QString& packet, const QString& name)
{
    const QString folder = JoinCaseInsensitive(paths.mailbox, QLatin1String(KeptFolderName));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create " + folder.toStdString());
    // A time prefix keeps earlier packets of the same name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString kept = folder + u'/' + stamp + u'_' + name;
    if (!QFile::rename(packet, kept))
        throw std::runtime_error("cannot move " + packet.toStdString() + " to " + kept.toStdString());
    return kept;
}

} // namespace

Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc)
{
    Result result;
    const QString packet = JoinCaseInsensitive(paths.temp, name);
    try {
        PacketZip::Extract(packet, target);
    } catch (const std::runtime_error& e) {
        result.reason = QString::fromStdString(e.what());
        result.keptAs = KeepPacket(paths, packet, name);
        return result;
    }
    result.extracted = true;
    if (!QFile::remove(packet))
        throw std::runtime_error("cannot delete " + packet.toStdString());
    if (expSinc) {
        QFile lock(paths.lockFile);
        if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot create " + paths.lockFile.toStdString());
    }
    return result;
}

} // namespace DataPacket

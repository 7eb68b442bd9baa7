#include "DataPacket.h"

#include "PacketZip.h"
#include "archive/ExtractionLimits.h"
#include "util/CaseInsensitivePath.h"
#include "util/DurableFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace DataPacket {

namespace {

using Outcome = Result::Outcome;

QString TimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

// Why target cannot take the packet's files, empty when it can; a missing one is made.
QString TargetProblem(const QString& target)
{
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 non è una cartella").arg(target);
    if (!info.exists() && !QDir().mkpath(target))
        return QStringLiteral("impossibile creare la cartella %1").arg(target);
    if (::access(QFile::encodeName(target).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("la cartella %1 non si può scrivere (%2)")
            .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// The refusal of a packet that may be unpacked later: the device keeps its data and sends it
// again, so what it sent goes, and takes no room meanwhile.
Result Refuse(Result result, const QString& packet, const QString& reason, bool noRoom)
{
    result.outcome = Outcome::Refused;
    result.noRoom = noRoom;
    result.reason = reason;
    if (QFileInfo::exists(packet) && !QFile::remove(packet))
        result.notes.append(QStringLiteral("impossibile eliminare ") + packet);
    return result;
}

// Into the kept folder; before the move, a failure is a refusal.
Result Keep(Result result, const MailboxPaths& paths, const QString& packet, const QString& name,
            const QString& reason, const std::function<void(const QString&)>& folderSyncUnsupported)
{
    const QString& folder = paths.kept;
    const bool created = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return Refuse(std::move(result), packet,
                      QStringLiteral("%1 non estraibile (%2), e impossibile creare la cartella %3")
                          .arg(name, reason, folder),
                      BelowReserve(paths.mailbox));
    // A time prefix keeps earlier packets of the same name, a count those of the same moment.
    const QString stamped = folder + u'/' + TimeStamp() + u'_' + name;
    QString kept = stamped;
    for (int i = 1; QFileInfo::exists(kept); ++i)
        kept = stamped + u'.' + QString::number(i);
    try {
        SyncFile(packet);
    } catch (const std::runtime_error& e) {
        return Refuse(std::move(result), packet, QString::fromUtf8(e.what()), BelowReserve(folder));
    }
    if (!QFile::rename(packet, kept))
        return Refuse(
            std::move(result), packet,
            QStringLiteral("%1 non estraibile (%2), e impossibile spostarlo in %3").arg(name, reason, folder),
            BelowReserve(folder));
    result.outcome = Outcome::Kept;
    result.keptAs = kept;
    result.reason = reason;
    try {
        SyncFolder(folder, folderSyncUnsupported);
        if (created)
            SyncFolder(paths.mailbox, folderSyncUnsupported);
    } catch (const std::runtime_error& e) {
        result.lateFaults.append(QString::fromUtf8(e.what()));
    }
    return result;
}

} // namespace

bool BelowReserve(const QString& path)
{
    const QStorageInfo disk(path);
    return disk.isValid() && disk.bytesAvailable() < ExtractionLimits().keepFree;
}

bool HasInterrupted(const QString& mailbox)
{
    return UnpackStaging::HasLeftovers(mailbox);
}

UnpackStaging::Recovered RecoverInterrupted(const QString& mailbox)
{
    return UnpackStaging::Recover(mailbox);
}

Result Receive(const MailboxPaths& paths, const QString& name, const QString& target, bool expSinc,
               const QString& received)
{
    Result result;
    const QString packet = received.isEmpty() ? JoinCaseInsensitive(paths.temp, name) : received;
    // The receiving file's own name means nothing to the operator: the device's does.
    const auto named = [&packet, &name](QString text) { return text.replace(packet, name); };
    const auto folderSyncUnsupported = [&result](const QString& folder) {
        result.notes.append(
            QStringLiteral("Il file system di %1 non scrive su disco le cartelle a richiesta: "
                           "lo fa da sé (avviso dato una volta per avvio)")
                .arg(folder));
    };

    if (HasInterrupted(paths.mailbox)) {
        const UnpackStaging::Recovered recovered = RecoverInterrupted(paths.mailbox);
        result.notes += recovered.lines;
        result.lateFaults += recovered.failures;
    }

    if (const QString problem = TargetProblem(target); !problem.isEmpty())
        return Refuse(std::move(result), packet,
                      QStringLiteral("impossibile scompattare %1: %2").arg(name, problem),
                      BelowReserve(paths.mailbox));
    UnpackStaging staging(paths.mailbox, target, name);
    if (const UnpackStaging::Trouble trouble = staging.Create())
        return Refuse(std::move(result), packet,
                      QStringLiteral("impossibile scompattare %1: %2").arg(name, trouble.reason),
                      trouble.outOfRoom || BelowReserve(paths.mailbox));
    try {
        const ExtractionReport report = PacketZip::Extract(packet, staging.FilesFolder());
        for (const ExtractionReport::Duplicate& duplicate : report.duplicates)
            result.notes.append(QStringLiteral("%1: la voce %2 sostituisce %3, che ha lo stesso nome")
                                    .arg(name, duplicate.later, duplicate.earlier));
    } catch (const PacketZip::ExtractFailure& e) {
        staging.Remove();
        const QString detail = named(QString::fromUtf8(e.what()));
        switch (e.kind()) {
        case PacketZip::ExtractFailure::Kind::Damaged:
            return Keep(std::move(result), paths, packet, name, detail, folderSyncUnsupported);
        case PacketZip::ExtractFailure::Kind::NoRoom:
            return Refuse(std::move(result), packet,
                          QStringLiteral("spazio insufficiente per scompattare %1: %2").arg(name, detail),
                          true);
        case PacketZip::ExtractFailure::Kind::HostSide:
            return Refuse(std::move(result), packet,
                          QStringLiteral("impossibile scompattare %1: %2").arg(name, detail),
                          BelowReserve(staging.Folder()));
        }
    }

    if (const UnpackStaging::Trouble trouble = staging.MoveIn()) {
        if (!staging.LeftForRecovery())
            staging.Remove();
        else
            result.lateFaults.append(trouble.reason); // the operator must see it, whatever the reply
        return Refuse(std::move(result), packet,
                      QStringLiteral("impossibile scompattare %1: %2").arg(name, trouble.reason),
                      trouble.outOfRoom || BelowReserve(target));
    }

    // Past the point of no return: the packet is the office's now, whatever fails from here on.
    result.outcome = Outcome::Unpacked;
    const auto late = [&result, &name](const QString& fault) {
        result.lateFaults.append(QStringLiteral("%1 scompattato, ma %2").arg(name, fault));
    };
    try {
        SyncFolder(target, folderSyncUnsupported);
    } catch (const std::runtime_error& e) {
        late(QString::fromUtf8(e.what()));
    }
    if (const QString failure = staging.Remove(); !failure.isEmpty())
        late(failure);
    if (!QFile::remove(packet) && QFileInfo::exists(packet))
        late(QStringLiteral("impossibile eliminare ") + named(packet) + QStringLiteral(" da ") + paths.temp);
    if (expSinc) {
        QFile lock(paths.lockFile);
        if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
            late(QStringLiteral("impossibile creare ") + paths.lockFile + QStringLiteral(": ") +
                 lock.errorString());
    }
    return result;
}

} // namespace DataPacket

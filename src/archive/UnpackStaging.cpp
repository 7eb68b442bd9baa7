#include "UnpackStaging.h"

#include "util/DurableFiles.h"
#include "util/FolderNameIndex.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

const QString UnpackStaging::FolderPrefix = QStringLiteral(".scompattamento-");

namespace {

const QString FilesName = QStringLiteral("file");
const QString ReplacedName = QStringLiteral(".sostituiti");
const QString PlanName = QStringLiteral("piano");
const QByteArray PlanFormat = "velmaris-scompattamento 1";

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

bool Occupied(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0;
}

// Never over an existing entry: one the index did not know of (the office's, made meanwhile)
// must be set aside, not lost. A file system without that guarantee gets a plain rename once
// the name was seen free. Answers 0 or the errno.
int MoveNoReplace(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, Local(from).constData(), AT_FDCWD, Local(to).constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL)
        return errno;
    if (Occupied(to))
        return EEXIST;
    return std::rename(Local(from).constData(), Local(to).constData()) == 0 ? 0 : errno;
}

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Field(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

QString Unfield(const QByteArray& field)
{
    return QUrl::fromPercentEncoding(field);
}

QString Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

} // namespace

UnpackStaging::UnpackStaging(const QString& parent, const QString& target, const QString& packetName)
    : m_parent(parent), m_target(target), m_packetName(packetName)
{
}

UnpackStaging::Trouble UnpackStaging::Create()
{
    const QString base = m_parent + u'/' + FolderPrefix + Stamp();
    int error = 0;
    for (int i = 0; i < 100; ++i) {
        const QString candidate = i == 0 ? base : base + u'.' + QString::number(i);
        if (::mkdir(Local(candidate).constData(), 0700) == 0) {
            m_folder = candidate;
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (m_folder.isEmpty())
        return {QStringLiteral("impossibile creare una cartella in %1: %2").arg(m_parent, Reason(error)),
                error == ENOSPC || error == EDQUOT};
    if (::mkdir(Local(FilesFolder()).constData(), 0700) != 0) {
        error = errno;
        Remove();
        return {QStringLiteral("impossibile creare una cartella in %1: %2").arg(m_parent, Reason(error)),
                error == ENOSPC || error == EDQUOT};
    }
    return {};
}

QString UnpackStaging::FilesFolder() const
{
    return m_folder + u'/' + FilesName;
}

UnpackStaging::Trouble UnpackStaging::WritePlan(const std::vector<Move>& plan) const
{
    QSaveFile file(m_folder + u'/' + PlanName);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray text = PlanFormat + '\n';
        text += "cartella\t" + Field(m_target) + '\n';
        text += "pacchetto\t" + Field(m_packetName) + '\n';
        for (const Move& move : plan)
            text += "file\t" + Field(move.staged) + '\t' + Field(move.targetName) + '\n';
        file.write(text);
        // QSaveFile flushes the file to disk before it takes its name.
        if (file.commit()) {
            try {
                SyncFolder(m_folder);
                return {};
            } catch (const std::runtime_error& e) {
                return {QString::fromUtf8(e.what())};
            }
        }
    }
    return {QStringLiteral("impossibile scrivere in %1: %2").arg(m_folder, file.errorString()),
            file.error() == QFileDevice::ResourceError};
}

UnpackStaging::Trouble UnpackStaging::MoveIn()
{
    const QString files = FilesFolder();
    // One reading of the target for the whole packet, however large the target has grown.
    const FolderNameIndex index(m_target);
    std::vector<Move> plan;
    QSet<QString> folded;
    const QStringList names = QDir(files).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (folded.contains(name.toCaseFolded()))
            return {QStringLiteral("due file del pacchetto hanno il nome %1 (%2 resta com'era)")
                        .arg(name, m_target)};
        folded.insert(name.toCaseFolded());
        const QString existing = index.Resolve(name);
        if (!existing.isEmpty()) {
            const QFileInfo place(m_target + u'/' + existing);
            if (place.isDir() && !place.isSymLink())
                return {
                    QStringLiteral("impossibile spostare %1 in %2: c'è una cartella con quel nome (%2 resta "
                                   "com'era)")
                        .arg(name, m_target)};
        }
        plan.push_back({name, existing.isEmpty() ? name : existing, !existing.isEmpty()});
    }
    // On disk before they count as arrived: the device deletes its copy once it hears so.
    try {
        for (const Move& move : plan)
            SyncFile(files + u'/' + move.staged);
    } catch (const std::runtime_error& e) {
        return {QString::fromUtf8(e.what()) + QStringLiteral(" (%1 resta com'era)").arg(m_target)};
    }
    if (const Trouble trouble = WritePlan(plan))
        return {trouble.reason + QStringLiteral(" (%1 resta com'era)").arg(m_target), trouble.outOfRoom};

    const QString replacedFolder = m_folder + u'/' + ReplacedName;
    bool replacedFolderMade = false;
    QString failure;
    for (const Move& move : plan) {
        const QString place = m_target + u'/' + move.targetName;
        const QString replaced = replacedFolder + u'/' + move.staged;
        const auto setAside = [&]() -> bool {
            if (!replacedFolderMade && ::mkdir(Local(replacedFolder).constData(), 0700) != 0) {
                failure = QStringLiteral("impossibile creare %1: %2").arg(replacedFolder, Reason(errno));
                return false;
            }
            replacedFolderMade = true;
            if (const int error = MoveNoReplace(place, replaced)) {
                failure = QStringLiteral("impossibile sostituire %1: %2").arg(place, Reason(error));
                return false;
            }
            return true;
        };
        if (move.replaces && !setAside())
            break;
        int error = MoveNoReplace(files + u'/' + move.staged, place);
        if (error == EEXIST && !move.replaces) {
            if (!setAside())
                break;
            error = MoveNoReplace(files + u'/' + move.staged, place);
        }
        if (error) {
            failure =
                QStringLiteral("impossibile spostare %1 in %2: %3").arg(move.staged, m_target, Reason(error));
            break;
        }
    }
    if (failure.isEmpty())
        return {};
    int removed = 0;
    int restored = 0;
    const QStringList undone = RollBack(m_folder, m_target, plan, removed, restored);
    if (undone.isEmpty())
        return {failure + QStringLiteral(" (%1 resta com'era)").arg(m_target)};
    m_leftForRecovery = true;
    return {failure + QStringLiteral("; ") + undone.join(QStringLiteral("; ")) +
            QStringLiteral(" (%1 resta per riprovare)").arg(m_folder)};
}

QStringList UnpackStaging::RollBack(const QString& folder, const QString& target,
                                    const std::vector<Move>& plan, int& removed, int& restored)
{
    QStringList failures;
    for (auto move = plan.rbegin(); move != plan.rend(); ++move) {
        const QString staged = folder + u'/' + FilesName + u'/' + move->staged;
        const QString place = target + u'/' + move->targetName;
        const QString replaced = folder + u'/' + ReplacedName + u'/' + move->staged;
        if (!Occupied(staged) && Occupied(place)) {
            if (const int error = MoveNoReplace(place, staged)) {
                failures.append(QStringLiteral("impossibile togliere %1: %2").arg(place, Reason(error)));
                continue; // what it replaced must not go over it
            }
            ++removed;
        }
        if (Occupied(replaced)) {
            if (const int error = MoveNoReplace(replaced, place))
                failures.append(QStringLiteral("impossibile ripristinare %1 (resta in %2): %3")
                                    .arg(place, replaced, Reason(error)));
            else
                ++restored;
        }
    }
    return failures;
}

QString UnpackStaging::Remove()
{
    if (m_folder.isEmpty() || QDir(m_folder).removeRecursively())
        return {};
    return QStringLiteral("impossibile eliminare ") + m_folder;
}

bool UnpackStaging::HasLeftovers(const QString& parent)
{
    return !QDir(parent)
                .entryList({FolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty();
}

UnpackStaging::Recovered UnpackStaging::Recover(const QString& parent)
{
    Recovered recovered;
    const QStringList folders = QDir(parent).entryList(
        {FolderPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders)
        RecoverOne(parent + u'/' + folder, recovered);
    return recovered;
}

void UnpackStaging::RecoverOne(const QString& folder, Recovered& recovered)
{
    const auto remove = [&](const QString& line) {
        if (QDir(folder).removeRecursively())
            recovered.lines.append(line);
        else
            recovered.failures.append(QStringLiteral("impossibile eliminare ") + folder);
    };
    QFile planFile(folder + u'/' + PlanName);
    if (!planFile.open(QIODevice::ReadOnly) && Occupied(folder + u'/' + ReplacedName)) {
        // Files set aside with no plan naming their folder: left by a host that kept none. They
        // are the office's own data, and only someone who knows the folder can put them back.
        recovered.failures.append(
            QStringLiteral("%1 contiene file messi da parte senza il loro piano: lasciata per l'operatore")
                .arg(folder));
        return;
    }
    if (!planFile.isOpen()) {
        // Interrupted before its first move: the target never saw it.
        remove(QStringLiteral("Scompattamento interrotto prima dello spostamento: eliminata ") + folder);
        return;
    }
    const QList<QByteArray> lines = planFile.readAll().split('\n');
    QString target;
    QString packetName;
    std::vector<Move> plan;
    bool readable = !lines.isEmpty() && lines.first() == PlanFormat;
    for (qsizetype i = 1; readable && i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split('\t');
        if (fields.first() == "cartella" && fields.size() == 2)
            target = Unfield(fields.at(1));
        else if (fields.first() == "pacchetto" && fields.size() == 2)
            packetName = Unfield(fields.at(1));
        else if (fields.first() == "file" && fields.size() == 3)
            plan.push_back({Unfield(fields.at(1)), Unfield(fields.at(2)), false});
        else if (!lines.at(i).isEmpty())
            readable = false;
    }
    if (!readable || target.isEmpty()) {
        recovered.failures.append(QStringLiteral("piano illeggibile in ") + folder +
                                  QStringLiteral(": lasciata com'è"));
        return;
    }
    bool done = true;
    for (const Move& move : plan)
        done = done && !Occupied(folder + u'/' + FilesName + u'/' + move.staged);
    if (done) {
        remove(QStringLiteral("Scompattamento di %1 in %2 già completo: eliminata %3")
                   .arg(packetName, target, folder));
        return;
    }
    int removed = 0;
    int restored = 0;
    const QStringList failures = RollBack(folder, target, plan, removed, restored);
    if (!failures.isEmpty()) {
        recovered.failures.append(
            QStringLiteral("scompattamento interrotto di %1 in %2 non annullato: %3 (%4 resta)")
                .arg(packetName, target, failures.join(QStringLiteral("; ")), folder));
        return;
    }
    remove(QStringLiteral(
               "Scompattamento interrotto di %1 annullato: %2 com'era (%3 file tolti, %4 ripristinati)")
               .arg(packetName, target)
               .arg(removed)
               .arg(restored));
}

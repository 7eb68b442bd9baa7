#include "MoveFilesWhole.h"

#include "util/CaseInsensitivePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

// Where the files a move replaces wait until every move has succeeded; a folder inside `from`,
// so it is on the same disk as the staged files and never listed as one of them.
const QString ReplacedFolderName = QStringLiteral(".sostituiti");

struct Move
{
    QString staged;   // the file's place in `from`
    QString target;   // its place in `to`
    QString replaced; // where the file it replaced waits, empty when there was none
};

bool Occupied(const QFileInfo& place)
{
    return place.exists() || place.isSymLink();
}

// Takes back the moves done so far, the last first. Answers what could not be put back.
QString Undo(const std::vector<Move>& done)
{
    QString failures;
    for (auto move = done.rbegin(); move != done.rend(); ++move) {
        if (Occupied(QFileInfo(move->target)) && !QFile::rename(move->target, move->staged))
            failures += QStringLiteral("; impossibile togliere ") + move->target;
        if (!move->replaced.isEmpty() && !QFile::rename(move->replaced, move->target))
            failures += QStringLiteral("; impossibile ripristinare ") + move->target +
                        QStringLiteral(" (resta in ") + move->replaced + u')';
    }
    return failures;
}

} // namespace

QString MoveFilesWhole(const QString& from, const QString& to)
{
    const QStringList files = QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    std::vector<Move> moves;
    moves.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files) {
        const QString target = JoinCaseInsensitive(to, file);
        const QFileInfo place(target);
        if (place.isDir() && !place.isSymLink())
            return QStringLiteral("impossibile spostare %1 in %2: c'è una cartella con quel nome (%2 resta "
                                  "com'era)")
                .arg(file, to);
        moves.push_back({from + u'/' + file, target, QString()});
    }

    const QString replacedFolder = from + u'/' + ReplacedFolderName;
    std::vector<Move> done;
    done.reserve(moves.size());
    QString failure;
    for (Move& move : moves) {
        if (Occupied(QFileInfo(move.target))) {
            const QString replaced = replacedFolder + u'/' + QFileInfo(move.staged).fileName();
            if (!QDir().mkpath(replacedFolder) || !QFile::rename(move.target, replaced)) {
                failure = QStringLiteral("impossibile sostituire ") + move.target;
                break;
            }
            move.replaced = replaced;
        }
        // Counted before the move, so that a failed one still gets what it replaced back.
        done.push_back(move);
        if (!QFile::rename(move.staged, move.target)) {
            failure =
                QStringLiteral("impossibile spostare %1 in %2").arg(QFileInfo(move.staged).fileName(), to);
            break;
        }
    }
    if (failure.isEmpty()) {
        QDir(replacedFolder).removeRecursively();
        return {};
    }
    const QString undone = Undo(done);
    QDir().rmdir(replacedFolder); // emptied by the undo unless something could not be put back
    return failure + (undone.isEmpty() ? QStringLiteral(" (%1 resta com'era)").arg(to) : undone);
}

#include "PathJail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ftpd {

namespace {

bool LocalEntryExists(const QString& path, bool* isSymlink)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *isSymlink = S_ISLNK(st.st_mode);
    return true;
}

// How far a path's names exist below the home folder, each matched exactly or else without
// regard to letter case.
struct Walk
{
    QString local;          // the path, with the real spelling of every existing name
    QString existingPrefix; // the part of it that exists
    bool missing = false;
    bool lastIsSymlink = false; // the last existing name is a symbolic link
};

Walk WalkDown(const QString& home, const QStringList& parts)
{
    Walk walk{home, home};
    for (const QString& part : parts) {
        if (walk.missing) {
            walk.local += u'/' + part;
            continue;
        }
        bool isSymlink = false;
        QString candidate = walk.local + u'/' + part;
        if (!LocalEntryExists(candidate, &isSymlink)) {
            const QString real = PathJail::FindCaseBlind(walk.local, part);
            if (real.isEmpty() || !LocalEntryExists(walk.local + u'/' + real, &isSymlink)) {
                walk.missing = true;
                walk.local = candidate;
                continue;
            }
            candidate = walk.local + u'/' + real;
        }
        walk.local = candidate;
        walk.existingPrefix = candidate;
        walk.lastIsSymlink = isSymlink;
    }
    return walk;
}

PathJail::Result Hidden(PathJail::Result result)
{
    result.status = PathJail::Status::Ok;
    result.hidden = true;
    result.exists = false;
    return result;
}

} // namespace

std::optional<QString> PathJail::NormalizeVirtual(const QString& cwd, const QString& path)
{
    if (path.contains(QChar(u'\0')) || path.toUtf8().size() > MaxPathBytes)
        return std::nullopt;
    QString joined = path;
    joined.replace(u'\\', u'/');
    if (!joined.startsWith(u'/'))
        joined = cwd + u'/' + joined;
    QStringList parts;
    const QStringList pieces = joined.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece == u".")
            continue;
        if (piece == u"..") {
            // SECURITY: ".." at the root stays at the root.
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        if (piece.toUtf8().size() > MaxNameBytes)
            return std::nullopt;
        parts.append(piece);
    }
    return u'/' + parts.join(u'/');
}

bool PathJail::IsInside(const QString& canonicalHome, const QString& canonicalPath)
{
    if (canonicalHome.isEmpty() || canonicalPath.isEmpty())
        return false;
    if (canonicalPath == canonicalHome)
        return true;
    const QString prefix = canonicalHome.endsWith(u'/') ? canonicalHome : canonicalHome + u'/';
    return canonicalPath.startsWith(prefix);
}

bool PathJail::IsHidden(const QString& canonicalHome, const QString& canonicalPath, const HiddenNames& hidden)
{
    if (hidden.IsEmpty() || canonicalPath == canonicalHome || !IsInside(canonicalHome, canonicalPath))
        return false;
    const qsizetype start = canonicalHome.endsWith(u'/') ? canonicalHome.size() : canonicalHome.size() + 1;
    return hidden.Contains(canonicalPath.mid(start).section(u'/', 0, 0));
}

QString PathJail::FindCaseBlind(const QString& folder, const QString& name)
{
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

PathJail::Result PathJail::Resolve(const QString& homeDir, const QString& cwd, const QString& path,
                                   const HiddenNames& hidden)
{
    Result result;
    const std::optional<QString> normalized = NormalizeVirtual(cwd, path);
    if (!normalized)
        return result;
    result.virtualPath = *normalized;
    const QString home = homeDir.isEmpty() ? QString() : QFileInfo(homeDir).canonicalFilePath();
    if (home.isEmpty() || !QFileInfo(home).isDir()) {
        result.status = Status::NoHome;
        return result;
    }
    result.home = home;
    const QStringList parts = normalized->split(u'/', Qt::SkipEmptyParts);
    // SECURITY: what the host keeps out of view is neither reached nor made, in any spelling.
    if (!parts.isEmpty() && hidden.Contains(parts.first()))
        return Hidden(result);

    // Another connection may remove an entry between the walk and the check of where it lands:
    // the walk is made again, and then finds it missing.
    Walk walk = WalkDown(home, parts);
    QString canonical = QFileInfo(walk.existingPrefix).canonicalFilePath();
    for (int again = 0; again < 2 && canonical.isEmpty() && !walk.lastIsSymlink; ++again) {
        walk = WalkDown(home, parts);
        canonical = QFileInfo(walk.existingPrefix).canonicalFilePath();
    }

    // SECURITY: a textual clean-up is not enough: follow every link of the existing part and
    // check where it really lands.
    if (canonical.isEmpty()) {
        // A dangling link: creating a file through it would land wherever it points.
        result.status = walk.lastIsSymlink ? Status::Outside : Status::Invalid;
        return result;
    }
    if (!IsInside(home, canonical)) {
        result.status = Status::Outside;
        return result;
    }
    // SECURITY: a link elsewhere in the home folder does not lead into what is hidden either.
    if (IsHidden(home, canonical, hidden))
        return Hidden(result);
    result.localPath = walk.missing ? canonical + walk.local.mid(walk.existingPrefix.size()) : canonical;
    result.entryPath = result.localPath;
    if (!walk.missing && walk.lastIsSymlink) {
        // SECURITY: the link's own folder must be inside too: a link outside may point back in.
        const QFileInfo entry(walk.existingPrefix);
        const QString folder = QFileInfo(entry.path()).canonicalFilePath();
        if (!IsInside(home, folder)) {
            result.status = Status::Outside;
            return result;
        }
        result.entryPath = folder + u'/' + entry.fileName();
    }
    result.status = Status::Ok;
    result.exists = !walk.missing;
    return result;
}

} // namespace ftpd

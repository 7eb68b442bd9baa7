#pragma once

#include "HiddenNames.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ftpd {

// The one place where a client's path becomes a local path.
class PathJail final
{
public:
    enum class Status
    {
        Ok,
        NoHome,  // the session has no (existing) home folder: no file access at all
        Outside, // a symbolic link leads out of the home folder
        Invalid, // NUL byte, over-long name or path
    };

    struct Result
    {
        Status status = Status::Invalid;
        QString virtualPath; // absolute, "/" separators, the client's spelling
        QString localPath;   // absolute local path (exists only when `exists`)
        // The named entry itself: like localPath, but a final symbolic link is not followed.
        // What deleting or renaming acts on.
        QString entryPath;
        // The home folder's canonical path, the root every other path was checked against.
        QString home;
        bool exists = false;
        // The path leads through a hidden name: it does not exist for the client and no local
        // path is given (localPath and entryPath are empty), so nothing can be made there either.
        bool hidden = false;
    };

    static constexpr int MaxNameBytes = 255;
    static constexpr int MaxPathBytes = 4096;

    // Joins `path` to the virtual folder `cwd` and folds "." and ".." ("\" counts as a separator
    // too); ".." at the root stays at the root. nullopt for a path that cannot be valid.
    static std::optional<QString> NormalizeVirtual(const QString& cwd, const QString& path);

    // Maps the client's path under homeDir. Each existing name is matched exactly, otherwise
    // without regard to letter case; a missing name keeps the client's spelling. The result never
    // leaves the home folder: a symbolic link (even one not there yet) that points out is refused.
    // A path whose first name, or whose real location's first name below the home folder, is one
    // of `hidden` comes out hidden.
    static Result Resolve(const QString& homeDir, const QString& cwd, const QString& path,
                          const HiddenNames& hidden = {});

    // Whether canonicalPath is canonicalHome or lies below it.
    static bool IsInside(const QString& canonicalHome, const QString& canonicalPath);
    // Whether canonicalPath lies in (or is) a hidden name at the top of canonicalHome.
    static bool IsHidden(const QString& canonicalHome, const QString& canonicalPath,
                         const HiddenNames& hidden);

    // The real name in `folder` matching `name` without regard to letter case, or empty.
    static QString FindCaseBlind(const QString& folder, const QString& name);
};

} // namespace ftpd

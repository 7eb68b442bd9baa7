#pragma once

#include <QString>

// What an archive entry's name allows us to write. Devices separate folders with "/" or "\";
// names are judged before anything is written, so a hostile name can never reach the disk.
struct EntryName
{
    enum class Kind
    {
        File,
        Folder,
        Rejected
    };

    Kind kind = Kind::Rejected;
    QString relativePath; // "/" separated, relative to the extraction folder
    QString reason;       // why a name is rejected

    // Without honorDirectories every folder part goes (a leading "/", a drive letter, "../" and
    // "\My Documents\" with the rest), so only the last part must name a file; with it, a name
    // that would climb out of the extraction folder or start from a root is rejected.
    static EntryName Check(const QString& name, bool honorDirectories, bool spaceToUnderscore);
};

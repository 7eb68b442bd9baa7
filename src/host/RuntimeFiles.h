#pragma once

#include <QString>

// Where the files the program ships (the chime) are found: beside the executable, as in the build
// tree, or in the installed data folder (share/velmaris, reached from the executable's folder so
// that an unpacked or relocated installation finds its own copy).
QString InstalledDataFolder(const QString& executableFolder);

// Whether the executable sits in an installed layout (its data folder exists).
bool IsInstalledProgram(const QString& executableFolder);

// The shipped file `fileName`: the copy beside the executable when there is one, otherwise the
// installed one; the path beside the executable when neither exists.
QString RuntimeFilePath(const QString& executableFolder, const QString& fileName);

#pragma once

#include <QString>

// Registers the program to start at the user's logon, or removes that registration: an XDG autostart
// entry "<executableName>.desktop" under $XDG_CONFIG_HOME/autostart (~/.config/autostart).
// The entry starts programFolder + "/" + executableName, and only while that program exists
// (TryExec), so an entry left behind by a removed program starts nothing. Every failure is ignored.
void SetRunAtStartup(const QString& executableName, const QString& programFolder, bool registerIt);

// The file SetRunAtStartup writes for `executableName`.
QString AutostartEntryPath(const QString& executableName);

// `text` as a desktop entry's string value (backslash, newline, tab and carriage return escaped).
QString DesktopString(const QString& text);

// `program` as one argument of a desktop entry's Exec key (quoted and escaped as that format needs).
QString DesktopExecArgument(const QString& program);

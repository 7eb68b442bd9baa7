#pragma once

#include <QString>

// The checks the settings editor makes when a box loses the focus: each answers the text the box
// keeps, given what was typed and what the box held when it got the focus.
namespace SettingsChecks {

// A port must be a number from 1 to 65535; anything else puts the saved port back.
QString FtpPort(const QString& typed, int savedPort);

// A folder that does not exist is created (one level), named by the text without blanks around
// it, as Save stores it; if that fails the saved path comes back.
QString UsersPath(const QString& typed, const QString& savedPath);

// A folder whose agents database the host cannot open (missing, of another kind, without the
// table Users and its fields) puts the saved path back.
QString DBPath(const QString& typed, const QString& savedPath);

// Whether the folder holds an agents database the host can open.
bool HoldsAgentsDatabase(const QString& folder);

// Creates the folder (one level) when it does not exist; false when it is still missing.
bool EnsureFolder(const QString& path);

} // namespace SettingsChecks

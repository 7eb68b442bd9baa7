#pragma once

#include <QString>

// Agent code and login suffixes: the code is the login less a final "/IMG" or "/OUT", the
// suffix matched without regard to letter case.
namespace LoginName {
QString AgentCode(const QString& login);
bool IsImageLogin(const QString& login);
bool IsOutLogin(const QString& login);
} // namespace LoginName

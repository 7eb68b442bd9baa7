#pragma once

#include <QString>

// Copies source over destination through a temporary file beside it that is renamed into place
// only once complete: a failing copy leaves the destination as it was. False with the reason on
// failure.
bool SafeCopy(const QString& source, const QString& destination, QString& error);

// The path of segments below root, each existing level's name matched without regard to letter
// case; missing levels keep the given spelling.
QString ResolveBelow(const QString& root, const QStringList& segments);

#pragma once

#include <QString>

// Paths given to the archive classes come from a host whose old file system ignored letter case
// (the zip root is even upper-cased on the way to the library). Resolves each component of an
// absolute path to an existing entry, exact spelling first, then any spelling; components that do
// not exist are kept as given.
QString ResolveCaseBlindPath(const QString& absolutePath);

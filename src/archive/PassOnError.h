#pragma once

#include <QString>

// Rethrows the exception being handled as an ObjectError with `source` in place of its own,
// keeping its number and description; other exceptions get the run-time numbers the old host
// reported for them. Call only inside a catch block.
[[noreturn]] void PassOnError(const QString& source);

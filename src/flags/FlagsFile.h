#pragma once

#include <QLatin1String>
#include <QString>

inline constexpr QLatin1String FlagsFileName("FLAGS.TXT");

// Writes FLAGS.TXT into the agent's outbox: one line, the flags text exactly as stored, then
// CR LF. An existing file (in whatever letter case) is replaced whole, never left half-written.
// Returns false, writing nothing, for an empty text, a missing outbox or a failed write.
bool WriteFlagsFile(const QString& outboxFolder, const QString& flags);

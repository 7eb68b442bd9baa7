#pragma once

#include <QString>

#include <bitset>

// The flags text kept in an agent's Flags field: character i (from 1) carries flag position i,
// which is on exactly when that character is "1". Anything else, and any position past the end
// of the text or past 104, is off.
namespace FlagsText {

inline constexpr int FlagCount = 104;
using Flags = std::bitset<FlagCount>;

// position counts from 1.
bool IsOn(const QString& text, int position);
Flags Read(const QString& text);
// Always FlagCount characters of "1" and "0", position 1 first.
QString Build(const Flags& flags);

} // namespace FlagsText

#pragma once

#include <QString>

#include <vector>

// One device flag: its position in the flags text, the name of its check box in the flags
// editor, the caption beside the box and the description shown as its tooltip.
struct FlagEntry
{
    int Position;
    QString Name;
    QString Caption;
    QString Description;
};

// The 104 device flags shared with the device application, and how the editor groups them:
// six group boxes of twenty positions (the last one of four), four boxes to a row.
namespace FlagTable {

inline constexpr int GroupCount = 6;
inline constexpr int GroupSize = 20;
inline constexpr int ColumnCount = 4;

// In position order: Entries()[i].Position == i + 1.
const std::vector<FlagEntry>& Entries();

// Group of a position, 1 to GroupCount.
int GroupOf(int position);
QString GroupName(int group);
QString GroupCaption(int group);
int FirstPosition(int group);
int LastPosition(int group);

} // namespace FlagTable

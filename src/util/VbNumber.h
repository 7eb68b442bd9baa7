#pragma once

#include <QString>

#include <cstdint>

// Settings and stored placements are texts read as numbers the way the old host read them:
// the leading numeric part of the text (blanks before it skipped), non-numeric text giving 0.
double LeadingNumber(const QString& text);

// The leading number rounded to the nearest 32-bit integer, halves to the even neighbour.
// Values outside the 32-bit range are clamped instead of failing.
std::int32_t LeadingInteger(const QString& text);

// The leading number written back as its shortest decimal text ("007" -> "7", "abc" -> "0").
QString LeadingNumberText(const QString& text);

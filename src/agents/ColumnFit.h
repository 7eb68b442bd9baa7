#pragma once

#include <QList>

// Widths for a grid's columns that fill the width available: each column wants its natural width
// (its content) and can be cut down to its minimum (its header). Extra width is shared out in
// proportion to the natural widths, so the columns grow with the window; a shortfall is taken
// from the columns that can give, in proportion to what each can give, none going below its
// minimum (then the grid scrolls).
QList<int> FitColumns(const QList<int>& natural, const QList<int>& minimum, int available);

#pragma once

#include <QString>

// Moves every file of `from` (its folders stay) into the folder `to`, replacing files of the same
// name spelt in any letter case, all of them or none: every target is checked before the first
// move, and when a move fails all the same, what was moved goes back and what it replaced comes
// back. Answers an empty text on success, otherwise why (in Italian, for the log), with `to` as it
// was and the files still in `from`.
QString MoveFilesWhole(const QString& from, const QString& to);

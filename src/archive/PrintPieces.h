#pragma once

#include <QByteArray>

#include <functional>

// Hands a text to a library print callback in pieces that fit the callback's buffer, as the
// libraries did: a piece never splits a UTF-8 character and never starts with a line feed (the
// unzip side's callback turns such a piece into a bare line end), unless the text itself does.
void PrintInPieces(const std::function<int(const char* text, unsigned long length)>& print,
                   const QByteArray& text, qsizetype mostBytes);

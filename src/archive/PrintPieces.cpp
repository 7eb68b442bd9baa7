#include "PrintPieces.h"

#include <algorithm>

namespace {

bool badPieceStart(char c)
{
    return c == '\n' || (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

void PrintInPieces(const std::function<int(const char* text, unsigned long length)>& print,
                   const QByteArray& text, qsizetype mostBytes)
{
    if (!print)
        return;
    qsizetype at = 0;
    do {
        qsizetype end = std::min(text.size(), at + mostBytes);
        if (end < text.size()) {
            // Step back to a good start for the next piece; when none follows its first byte, the piece
            // keeps its full size.
            qsizetype cut = end;
            while (cut > at + 1 && badPieceStart(text.at(cut)))
                --cut;
            if (!badPieceStart(text.at(cut)))
                end = cut;
        }
        // A copy ends with the zero byte the callbacks stop at.
        const QByteArray piece = text.mid(at, end - at);
        print(piece.constData(), static_cast<unsigned long>(piece.size()));
        at = end;
    } while (at < text.size());
}

#pragma once

#include <QtGlobal>

// Guards against decompression bombs: the most an extraction may write in all, and the largest
// uncompressed-to-compressed ratio accepted for an entry bigger than ratioFloor bytes. Legitimate
// uploads shrink a lot too (a mostly empty database file deflates by a few hundred times), so the
// ratio only stops what deflate can barely reach and what other methods go far beyond; the total
// is the real bound.
struct ExtractionLimits
{
    qint64 maxTotalSize = qint64(4) * 1024 * 1024 * 1024;
    double maxRatio = 1000.0;
    qint64 ratioFloor = qint64(16) * 1024 * 1024;
};

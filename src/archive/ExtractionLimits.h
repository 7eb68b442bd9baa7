#pragma once

#include <QtGlobal>

// Guards against decompression bombs: the most an extraction may write in all, and the largest
// uncompressed-to-compressed ratio accepted for an entry bigger than ratioFloor bytes (small
// entries of repeated text legitimately shrink a lot).
struct ExtractionLimits
{
    qint64 maxTotalSize = qint64(4) * 1024 * 1024 * 1024;
    double maxRatio = 200.0;
    qint64 ratioFloor = qint64(1) * 1024 * 1024;
};

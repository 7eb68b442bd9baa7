#pragma once

#include <QtGlobal>

// Guards against decompression bombs: the most an extraction may write in all (checked on the
// declared sizes before anything is written and on the bytes actually inflated while writing), and
// the room that must stay free on the target's disk afterwards. There is no ratio rule: deflate
// itself reaches about 1032:1 on a run of zeros (a database file of empty pages gets close), so a
// ratio limit above that would only stop valid packets of other methods, whose size the total
// bounds all the same.
struct ExtractionLimits
{
    qint64 maxTotalSize = qint64(4) * 1024 * 1024 * 1024;
    // Left for the log, the agents database and the other devices' uploads.
    qint64 keepFree = qint64(64) * 1024 * 1024;
};

#pragma once

#include <QtGlobal>

// Guards against decompression bombs: the most an extraction may write in all (checked on the
// declared sizes before anything is written and on the bytes actually inflated while writing), and
// the room that must stay free on the target's disk afterwards. There is no ratio rule: deflate
// itself reaches about 1032:1 on a run of zeros, and a database file full of empty pages gets
// close, so any ratio a valid packet can never show would stop nothing the total does not.
struct ExtractionLimits
{
    qint64 maxTotalSize = qint64(4) * 1024 * 1024 * 1024;
    // Left for the log, the agents database and the other devices' uploads.
    qint64 keepFree = qint64(64) * 1024 * 1024;
};

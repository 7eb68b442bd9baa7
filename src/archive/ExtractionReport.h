#pragma once

#include <QString>

#include <vector>

// What an extraction found besides its result code, for a caller that acts on the kind of
// trouble rather than on the reader's printed explanation.
struct ExtractionReport
{
    struct Duplicate
    {
        QString earlier; // the entry's name as stored
        QString later;   // the later entry whose content was written instead
    };

    // The target's disk lacked the room asked for, or filled up while writing.
    bool outOfRoom = false;
    // Entries that gave one file's name: the later one wins, as when each overwrote the last.
    std::vector<Duplicate> duplicates;
};

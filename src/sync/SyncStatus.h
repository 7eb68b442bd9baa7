#pragma once

#include <QString>

// What happened to one item of a manual synchronisation.
enum class SyncStatus
{
    Blank, // not attempted (yet)
    Ok,    // copied
    Ass,   // the source was absent; nothing was done
    Pre,   // receiving only: the agent's inbox still holds the file; nothing was done
    Err    // an error stopped the step; what was done before it stays done
};

// The word and the text colour a status label shows.
struct SyncStatusLook
{
    QString word;
    int red = 0;
    int green = 0;
    int blue = 0;
};

SyncStatusLook LookOf(SyncStatus status);

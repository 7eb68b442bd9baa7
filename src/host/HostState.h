#pragma once

#include "settings/GeneralSettings.h"

#include <QString>

// The process-wide record of the settings read from Velmaris.ini and of the run-time state.
// Lives on the UI thread only, so it needs no locking.
struct HostState : GeneralSettings
{
    // Run-time state.
    QString ActiveLanIP;
    QString ActiveWanIP;
    // SHA-256 of the certificate the FTP service uses for TLS; empty when it has none.
    QString FtpTlsFingerprint;
    bool Busy = false;
    int FlagsColumn = 0;
};

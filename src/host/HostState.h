#pragma once

#include <QString>

// The process-wide record of the settings read from Velmaris.ini and of the run-time state.
// Lives on the UI thread only, so it needs no locking.
struct HostState
{
    // Section "General", in the order of the configuration file.
    int Startup = 0;
    int Minimized = 0;
    int Sound = 0;
    int FileLog = 0;
    int RunFile = 0;
    QString RunFilePath;
    int CheckInBox = 0;
    int CheckLckUser = 0;
    int SendFlags = 0;
    int ExpSinc = 0;
    QString FtpPort = QStringLiteral("21");
    QString FtpMinDataPort = QStringLiteral("0");
    QString FtpMaxDataPort = QStringLiteral("0");
    QString LanIP;
    QString WanIP;
    QString UsersPath;
    QString DBPath;

    // Run-time state.
    QString ActiveLanIP;
    QString ActiveWanIP;
    // SHA-256 of the certificate the FTP service uses for TLS; empty when it has none.
    QString FtpTlsFingerprint;
    bool Busy = false;
    int FlagsColumn = 0;
};

#pragma once

#include <QString>

// The keys of section "General" of Velmaris.ini as the host holds them once read. Each field is
// one row of SettingsTable (key, type, default, who reads and writes it); a new setting is a
// field here and a row there. A default-constructed value holds every row's default.
struct GeneralSettings
{
    GeneralSettings();

    // Edited on the tab "Generale", read at start-up, in the order of the file.
    int Startup;
    int Minimized;
    int Sound;
    int FileLog;
    int RunFile;
    QString RunFilePath;
    int CheckInBox;
    int CheckLckUser;
    int SendFlags;
    int ExpSinc;
    QString FtpPort;
    QString FtpMinDataPort;
    QString FtpMaxDataPort;
    QString LanIP;
    QString WanIP;
    QString UsersPath;
    QString DBPath;

    // Read again at every FTP start; the first four edited on the tab "Sicurezza".
    QString FtpTls; // the policy 0-3 as written; SettingsTable::TlsPolicy reads it
    QString FtpCertFile;
    QString FtpKeyFile;
    QString FtpImplicitTlsPort; // FtpServerControl reads the port and says why one is bad
    QString FtpBindIP;
    QString FtpMaxConnections; // FtpServerControl reads the limits and says why one is bad
    QString FtpMaxPerAddress;
    QString WanIPUrl; // read again at every look-up of the public address
};

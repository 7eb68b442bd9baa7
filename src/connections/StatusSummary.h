#pragma once

#include <QString>

// What the status bar under the agents grid and the tray icon's tooltip say: the FTP service's
// state, the devices connected and how many agents have sent data today.
struct StatusSummary
{
    enum class Service
    {
        Running,
        StartFailed,
        Stopped
    };
    Service service = Service::Stopped;
    QString port;
    int connected = 0;
    int sentToday = 0;
    int agents = 0;

    // "FTP avviato su porta 21", "FTP non avviabile su porta 21", "FTP fermato".
    QString ServiceText() const;
    // "1 dispositivo connesso", "3 dispositivi connessi".
    QString ConnectedText() const;
    // "Dati inviati oggi: 4 agenti su 12".
    QString SentTodayText() const;
    // The three in one line, for the tooltip.
    QString OneLine() const;
};

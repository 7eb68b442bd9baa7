#include "connections/StatusSummary.h"

QString StatusSummary::ServiceText() const
{
    switch (service) {
    case Service::Running:
        return QStringLiteral("FTP avviato su porta ") + port;
    case Service::StartFailed:
        return QStringLiteral("FTP non avviabile su porta ") + port;
    case Service::Stopped:
        break;
    }
    return QStringLiteral("FTP fermato");
}

QString StatusSummary::ConnectedText() const
{
    return connected == 1 ? QStringLiteral("1 dispositivo connesso")
                          : QString::number(connected) + QStringLiteral(" dispositivi connessi");
}

QString StatusSummary::SentTodayText() const
{
    return QStringLiteral("Dati inviati oggi: ") + QString::number(sentToday) +
           (sentToday == 1 ? QStringLiteral(" agente su ") : QStringLiteral(" agenti su ")) +
           QString::number(agents);
}

QString StatusSummary::OneLine() const
{
    return ServiceText() + QStringLiteral(" - ") + ConnectedText() + QStringLiteral(" - ") + SentTodayText();
}

#include "connections/DisconnectQuestion.h"

#include "connections/ConnectionsModel.h"

#include <QStringList>

namespace {

using Activity = ConnectionsMonitor::Activity;

// "A01 (192.168.1.50)", the address alone before a login was tried.
QString Who(const ConnectionsMonitor::Connection& connection)
{
    if (connection.code.isEmpty())
        return connection.address;
    return connection.code + QStringLiteral(" (") + connection.address + u')';
}

QString Doing(const ConnectionsMonitor::Connection& connection)
{
    switch (connection.activity) {
    case Activity::Login:
        return QStringLiteral("Sta accedendo.");
    case Activity::PreparingPackets:
        return QStringLiteral("Sta preparando i pacchetti.");
    case Activity::Sending:
        return QStringLiteral("Sta inviando %1, %2.")
            .arg(connection.fileName, ConnectionsModel::ProgressText(connection));
    case Activity::Receiving:
        return QStringLiteral("Sta ricevendo %1, %2.")
            .arg(connection.fileName, ConnectionsModel::ProgressText(connection));
    case Activity::WaitingProgram:
        return QStringLiteral("Attende il programma.");
    case Activity::Idle:
        break;
    }
    return QStringLiteral("È inattivo.");
}

} // namespace

QString DisconnectQuestion(const QList<ConnectionsMonitor::Connection>& connections)
{
    if (connections.size() == 1)
        return QStringLiteral("Disconnettere %1? %2")
            .arg(Who(connections.first()), Doing(connections.first()));
    QStringList lines{QStringLiteral("Disconnettere %1 connessioni?").arg(connections.size())};
    for (const ConnectionsMonitor::Connection& connection : connections)
        lines << Who(connection) + QStringLiteral(": ") + Doing(connection);
    return lines.join(u'\n');
}

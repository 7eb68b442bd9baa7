#pragma once

#include "ftp/ConnectionsMonitor.h"

#include <QList>
#include <QString>

// The question asked before the operator ends connections, naming each agent, its address and
// what it is doing, so a wrong row is seen before it is ended:
// "Disconnettere A01 (192.168.1.50)? Sta ricevendo dati.zip, 1,2 MB di 3,4 MB."
// Several connections are asked for together, one line each.
QString DisconnectQuestion(const QList<ConnectionsMonitor::Connection>& connections);

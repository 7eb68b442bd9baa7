#pragma once

#include "agents/AgentHistory.h"

#include <QObject>

class ConnectionsMonitor;
class HostContext;

// Writes each agent's history (AgentHistory) from what the open connections show: the login, the
// packets sent and received and, when a session ends, its outcome. UI thread only.
class AgentHistoryRecorder final : public QObject
{
    Q_OBJECT
public:
    AgentHistoryRecorder(HostContext& context, ConnectionsMonitor& connections, QObject* parent = nullptr);

private:
    void PacketMoved(const QString& code, const AgentHistory::Packet& packet, bool received);
    void OutcomeAfterEnd(const QString& code, AgentHistory::Outcome outcome, const QDateTime& when);
    AgentHistory& History();

    HostContext& m_context;
};

#include "AgentHistoryRecorder.h"

#include "ConnectionsMonitor.h"
#include "ImagesPacket.h"

#include "host/HostContext.h"

AgentHistoryRecorder::AgentHistoryRecorder(HostContext& context, ConnectionsMonitor& connections,
                                           QObject* parent)
    : QObject(parent), m_context(context)
{
    connect(&connections, &ConnectionsMonitor::sessionLoggedIn, this,
            [this](const QString& code, const QDateTime& when) { History().RecordLogin(code, when); });
    connect(&connections, &ConnectionsMonitor::packetMoved, this, &AgentHistoryRecorder::PacketMoved);
    connect(&connections, &ConnectionsMonitor::sessionEnded, this,
            [this](const QString& code, AgentHistory::Outcome outcome, const QDateTime& when) {
                History().RecordOutcome(code, outcome, when);
            });
    connect(&connections, &ConnectionsMonitor::outcomeAfterEnd, this, &AgentHistoryRecorder::OutcomeAfterEnd);
}

void AgentHistoryRecorder::PacketMoved(const QString& code, const AgentHistory::Packet& packet, bool received)
{
    if (!received)
        History().RecordSent(code, packet);
    else if (packet.name.compare(QLatin1String(ImagesPacket::ListPacketName), Qt::CaseInsensitive) != 0)
        History().RecordReceived(code, packet); // the list of images a device holds is no data
}

void AgentHistoryRecorder::OutcomeAfterEnd(const QString& code, AgentHistory::Outcome outcome,
                                           const QDateTime& when)
{
    // The work outlived the device's connection: it belongs to the session that ended last.
    const std::optional<AgentHistory::Entry> entry = History().Find(code);
    if (!entry || entry->outcome < outcome)
        History().RecordOutcome(code, outcome, when);
}

AgentHistory& AgentHistoryRecorder::History()
{
    return m_context.agents().history();
}

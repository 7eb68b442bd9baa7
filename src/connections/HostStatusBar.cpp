#include "connections/HostStatusBar.h"

#include "ftp/ConnectionsMonitor.h"
#include "ftp/FtpService.h"
#include "ftpd/FtpServer.h"
#include "host/HostContext.h"

#include <QDate>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>

namespace {

QLabel* AddLabel(QStatusBar& bar, const char* name, int stretch)
{
    auto* label = new QLabel(&bar);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(6, 0, 12, 0);
    bar.addWidget(label, stretch);
    return label;
}

} // namespace

HostStatusBar::HostStatusBar(QStatusBar& bar, QSystemTrayIcon& tray, HostContext& context,
                             FtpService& service)
    : QObject(&bar), m_tray(tray), m_context(context), m_service(service),
      m_lblServizio(AddLabel(bar, "lblServizio", 0)), m_lblConnessi(AddLabel(bar, "lblConnessi", 0)),
      m_lblInviati(AddLabel(bar, "lblInviati", 1))
{
    bar.setObjectName(QStringLiteral("sstStato"));
    bar.setSizeGripEnabled(false);
    connect(&service, &FtpService::marksChanged, this, &HostStatusBar::Refresh);
    connect(&service.connections(), &ConnectionsMonitor::countChanged, this, &HostStatusBar::Refresh);
    connect(&context.agents().history(), &AgentHistory::changed, this, &HostStatusBar::Refresh);
    connect(&m_timer, &QTimer::timeout, this, &HostStatusBar::Refresh);
    m_timer.start(RefreshIntervalMs);
    Refresh();
}

StatusSummary HostStatusBar::Summary() const
{
    StatusSummary summary;
    const FtpMenuMarks marks = m_service.marks();
    if (marks.mnuStartFTP && marks.mnuStopFTP)
        summary.service = StatusSummary::Service::StartFailed;
    else if (marks.mnuStartFTP)
        summary.service = StatusSummary::Service::Running;
    // The port listened on, when listening: the setting's text may be written otherwise.
    summary.port = summary.service == StatusSummary::Service::Running && m_service.FtpD().IsListening()
                       ? QString::number(m_service.FtpD().ServerPort())
                       : m_context.state().FtpPort;
    summary.connected = m_service.connections().Count();
    AgentsDatabase& agents = m_context.agents();
    summary.sentToday = agents.history().ReceivedOn(QDate::currentDate());
    summary.agents = agents.IsOpen() ? agents.AgentCount() : 0;
    return summary;
}

void HostStatusBar::Refresh()
{
    const StatusSummary summary = Summary();
    m_lblServizio->setText(summary.ServiceText());
    m_lblConnessi->setText(summary.ConnectedText());
    m_lblInviati->setText(summary.SentTodayText());
    m_tray.setToolTip(summary.OneLine());
}

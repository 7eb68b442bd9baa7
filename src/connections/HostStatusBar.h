#pragma once

#include "connections/StatusSummary.h"

#include <QObject>
#include <QTimer>

class FtpService;
class HostContext;
class QLabel;
class QStatusBar;
class QSystemTrayIcon;

// Keeps the main window's status bar (under the grid's navigation bar) and the tray icon's
// tooltip telling the StatusSummary: refreshed when the service starts or stops, a device comes
// or goes or an agent's history changes, and every few seconds for the rest (a new day, agents
// added in the grid).
class HostStatusBar final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 5000;

    HostStatusBar(QStatusBar& bar, QSystemTrayIcon& tray, HostContext& context, FtpService& service);

    StatusSummary Summary() const;
    void Refresh();

private:
    QSystemTrayIcon& m_tray;
    HostContext& m_context;
    FtpService& m_service;
    QLabel* m_lblServizio;
    QLabel* m_lblConnessi;
    QLabel* m_lblInviati;
    QTimer m_timer;
};

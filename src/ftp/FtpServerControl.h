#pragma once

#include "FtpMenuMarks.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class HostContext;
class WanIpLookup;
namespace ftpd {
class FtpServer;
}

// Starting and stopping the FTP server from the two menus, with the LAN and WAN addresses the
// login announces for passive connections, and the two timers that retry a failed start and a
// WAN address not found. The WAN lookup runs in the background: the server starts at once and
// the address is filled in (and logged) when the page answers. The last address known in this
// process stays in effect across stops and starts until a lookup finds a new one.
class FtpServerControl final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 20000;

    FtpServerControl(HostContext& context, ftpd::FtpServer& server, QObject* parent = nullptr);

    void mnuStartFTP_Click();
    void mnuPopStartFTP_Click();
    void mnuStopFTP_Click();
    void mnuPopStopFTP_Click();
    void tmrFTPD_Timer();
    void tmrWanIP_Timer();

    const FtpMenuMarks& marks() const { return m_marks; }
    QTimer& tmrFTPD() { return m_tmrFTPD; }
    QTimer& tmrWanIP() { return m_tmrWanIP; }
    // True while a WAN lookup has not answered yet (tests wait on it).
    bool WanLookupPending() const { return m_lookupsPending > 0; }

signals:
    void marksChanged();

private:
    void Start(bool tray);
    void Stop(bool tray);
    // Ports, addresses and connection limits from the settings; notes on bad values go to lines.
    void ApplyServerSettings(QStringList* lines);
    QString ImplicitTlsLine(int port, bool tlsAvailable) const;
    void LookUpWanIP(bool fromTimer);
    void SetMarks(const FtpMenuMarks& marks);
    bool Running() const { return m_marks.mnuStartFTP || m_marks.mnuPopStartFTP; }
    QString WanFailureLine(const QString& problem) const;

    HostContext& m_context;
    ftpd::FtpServer& m_server;
    WanIpLookup* m_wanLookup;
    QTimer m_tmrFTPD;
    QTimer m_tmrWanIP;
    FtpMenuMarks m_marks;
    int m_lookupsPending = 0;
    QStringList m_lastStartProblem; // the reason last logged for a failed start, until one succeeds
    bool m_wanFailing = false;      // the failed lookup has been logged; cleared by a found address
};

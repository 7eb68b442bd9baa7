#pragma once

#include "FtpOptions.h"
#include "HiddenNames.h"
#include "LoginGuard.h"
#include "TlsPolicy.h"

#include <QHostAddress>
#include <QTcpServer>

#include <memory>
#include <utility>
#include <vector>

namespace ftpd {

class FtpEventHandler;
class FtpSession;
class TlsContext;

// The listening socket and the table of sessions behind FtpServer.
class ServerCore final : public QTcpServer
{
    Q_OBJECT
public:
    ServerCore(FtpEventHandler* handler, const FtpOptions& options);
    ~ServerCore() override;

    FtpEventHandler* Handler() const { return m_handler; }
    const FtpOptions& Options() const { return m_options; }
    void SetOptions(const FtpOptions& options);
    LoginGuard& Guard() { return m_guard; }

    int m_port = 21;
    int m_minDataPort = 0;
    int m_maxDataPort = 0;
    QHostAddress m_listenAddress = QHostAddress::Any;
    // Null when no usable certificate is configured: AUTH is then answered "unavailable".
    std::shared_ptr<const TlsContext> m_tlsContext;
    TlsPolicy m_tlsPolicy = TlsPolicy::Offered;
    HiddenNames m_hiddenNames;

    void StartListening();
    void CloseAll();
    int SessionCount() const { return int(m_sessions.size()); }
    // True when the passive range is found full for the first time since a passive port last
    // opened, so the host hears of a full range once, not at every refused PASV.
    bool PassiveRangeFilled() { return !std::exchange(m_passiveRangeFull, true); }
    void PassivePortOpened() { m_passiveRangeFull = false; }
    // Called by a session once it has ended (after its Disconnected event).
    void SessionFinished(FtpSession* session);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    FtpEventHandler* m_handler;
    FtpOptions m_options;
    LoginGuard m_guard;
    std::vector<FtpSession*> m_sessions;
    bool m_passiveRangeFull = false;
};

} // namespace ftpd

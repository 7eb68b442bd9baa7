#pragma once

#include "FtpOptions.h"
#include "HiddenNames.h"
#include "LimitRefusals.h"
#include "Listener.h"
#include "ListeningSocket.h"
#include "LoginGuard.h"
#include "TlsPolicy.h"

#include <QHostAddress>
#include <QObject>

#include <memory>
#include <utility>
#include <vector>

namespace ftpd {

class FtpEventHandler;
class FtpSession;
class TlsContext;

// What FtpServer's setters configure; a session takes its TLS settings when it is made.
struct ServerSettings
{
    int port = 21;
    // Implicit FTPS (TLS from the first byte) on a second port; 0: any free port, -1: none.
    int implicitTlsPort = -1;
    int minDataPort = 0;
    int maxDataPort = 0;
    QHostAddress listenAddress = QHostAddress::Any;
    // Null when no usable certificate is configured: AUTH is then answered "unavailable".
    std::shared_ptr<const TlsContext> tlsContext;
    TlsPolicy tlsPolicy = TlsPolicy::Offered;
    // Asked for the listening socket when the system refuses the port to this process.
    PrivilegedListener privilegedListener;
    HiddenNames hiddenNames;
};

// The listening sockets and the table of sessions behind FtpServer.
class ServerCore final : public QObject
{
    Q_OBJECT
public:
    ServerCore(FtpEventHandler* handler, const FtpOptions& options);
    ~ServerCore() override;

    FtpEventHandler* Handler() const { return m_handler; }
    const FtpOptions& Options() const { return m_options; }
    void SetOptions(const FtpOptions& options);
    LoginGuard& Guard() { return m_guard; }

    const ServerSettings& Settings() const { return m_settings; }
    // Takes effect at the next StartListening (ports, address) or connection (TLS, names).
    void SetSettings(const ServerSettings& settings) { m_settings = settings; }

    // Opens the control port (throws FtpError when it cannot), then the implicit FTPS port when
    // one is set (its failure leaves ImplicitTlsError() set and the control port open).
    void StartListening();
    void StopListening();
    bool IsListening() const { return m_control.isListening(); }
    quint16 ControlPort() const { return m_control.serverPort(); }
    quint16 ImplicitTlsPort() const { return m_implicit.isListening() ? m_implicit.serverPort() : 0; }
    QString ImplicitTlsError() const { return m_implicitError; }
    void CloseAll();
    int SessionCount() const { return int(m_sessions.size()); }
    // True when the passive range is found full for the first time since a passive port last
    // opened, so the host hears of a full range once, not at every refused PASV.
    bool PassiveRangeFilled() { return !std::exchange(m_passiveRangeFull, true); }
    void PassivePortOpened() { m_passiveRangeFull = false; }
    // Called by a session once it has ended (after its Disconnected event).
    void SessionFinished(FtpSession* session);

private:
    void Accept(qintptr descriptor, bool implicitTls);
    // True when one more connection from `address` would pass a connection limit.
    bool AtLimit(const QString& address) const;

    FtpEventHandler* m_handler;
    FtpOptions m_options;
    ServerSettings m_settings;
    LoginGuard m_guard;
    Listener m_control;
    Listener m_implicit;
    QString m_implicitError;
    LimitRefusals m_refusals;
    std::vector<FtpSession*> m_sessions;
    bool m_passiveRangeFull = false;
};

} // namespace ftpd

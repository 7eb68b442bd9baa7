#pragma once

#include "FtpOptions.h"
#include "ListeningSocket.h"
#include "TlsPolicy.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

namespace ftpd {

class FtpEventHandler;
class HiddenNames;
class ServerCore;
class TlsContext;

// The FTP server. Its handler's events are called on the thread this object lives on.
// The handler must outlive the server; destroying a running server closes its connections
// without events (call Stop() first to get Disconnected for each).
class FtpServer final : public QObject
{
    Q_OBJECT
public:
    explicit FtpServer(FtpEventHandler* handler, QObject* parent = nullptr);
    FtpServer(FtpEventHandler* handler, const FtpOptions& options, QObject* parent = nullptr);
    ~FtpServer() override;

    // The machine's own (first non-loopback IPv4) address, or 127.0.0.1 when it has none.
    QString LocalIP() const;
    // The server's version, the program's major.minor ("1.0").
    QString VersionText() const;

    void SetPort(int port);
    // Implicit FTPS: a second port where TLS comes first and data protection (PROT P) is in force
    // from the start; everything else as on the control port. 0: any free port; -1 (the default):
    // none.
    void SetImplicitTlsPort(int port);
    // Passive data port range; 0 leaves that bound open (any free port).
    void SetMinDataPort(int port);
    void SetMaxDataPort(int port);
    void SetListenAddress(const QHostAddress& address);
    // Asked for the listening socket when the system refuses the port to this process.
    void SetPrivilegedListener(PrivilegedListener listener);

    // Explicit FTPS. A null context with a policy other than Off leaves TLS unavailable: AUTH is
    // refused and, under a policy that requires TLS, no login succeeds. Takes effect for
    // connections made afterwards.
    void SetTls(std::shared_ptr<const TlsContext> context, TlsPolicy policy);

    // Names at the top of every home folder that clients never see (see HiddenNames); takes
    // effect at once, for every connection.
    void SetHiddenNames(const HiddenNames& names);

    const FtpOptions& Options() const;
    // Takes effect for connections made afterwards (limits counted by the server at once).
    void SetOptions(const FtpOptions& options);

    // Throws FtpError when the control port cannot be opened. An implicit FTPS port that cannot be
    // opened leaves the control port running and says why in ImplicitTlsError().
    void Start();
    // Stops listening and closes every connection (each gets its events).
    void Stop();
    bool IsListening() const;
    quint16 ServerPort() const;
    // The implicit FTPS port listening, 0 when none.
    quint16 ImplicitTlsServerPort() const;
    QString ImplicitTlsError() const;
    int ConnectionCount() const;

private:
    std::unique_ptr<ServerCore> m_core;
};

} // namespace ftpd

#pragma once

#include "ListeningSocket.h"

#include <QHostAddress>
#include <QTcpServer>

#include <functional>

namespace ftpd {

// One listening socket of the server; every connection it accepts goes to `accept` as a
// descriptor. All of the server's ports are opened through Open, in one way.
class Listener final : public QTcpServer
{
    Q_OBJECT
public:
    using Accept = std::function<void(qintptr descriptor)>;

    explicit Listener(Accept accept, QObject* parent = nullptr);

    // Listens on address:port (0: any free port), through `privileged` when the port needs a
    // privilege this process lacks. Throws FtpError when the port cannot be opened.
    void Open(const QHostAddress& address, int port, int backlog, const PrivilegedListener& privileged);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Accept m_accept;
};

} // namespace ftpd

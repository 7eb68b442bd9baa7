#pragma once

#include <QHostAddress>

#include <functional>

class QTcpServer;

namespace ftpd {

// Makes a listening socket on an address and port this process may not bind itself (a port
// below 1024 without privilege) and returns its descriptor; throws std::exception when it cannot.
using PrivilegedListener = std::function<int(const QHostAddress& address, quint16 port)>;

// Listens on address and port. When the system refuses the port for want of privilege and a
// privileged listener is set, the server adopts the socket that listener makes instead.
// Throws FtpError when neither works.
void ListenOrAdopt(QTcpServer& server, const QHostAddress& address, quint16 port, int backlog,
                   const PrivilegedListener& privileged);

} // namespace ftpd

#pragma once

#include <QHostAddress>

#include <sys/socket.h>

namespace ftpd {

// Raw sockets for data connections: transfers run on worker threads without Qt objects.
namespace DataSockets {

// Ports below this one belong to system services.
inline constexpr int FirstUnprivilegedPort = 1024;
inline constexpr int LastPort = 65535;

// A listening, non-blocking socket on `local`, on a port in [minPort, maxPort] (0 = open bound).
// Returns the fd or -1 (errno EADDRINUSE when every port of the range is taken); *port gets the
// port.
int OpenPassiveListener(const QHostAddress& local, int minPort, int maxPort, quint16* port);

// A plain IPv4 address for an IPv4-mapped IPv6 one; other addresses unchanged.
QHostAddress Plain(const QHostAddress& address);

QHostAddress FromSockaddr(const sockaddr_storage& storage);
bool ToSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage* storage, socklen_t* length);

} // namespace DataSockets
} // namespace ftpd

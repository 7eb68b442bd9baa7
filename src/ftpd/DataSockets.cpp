#include "DataSockets.h"

#include <QRandomGenerator>

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ftpd::DataSockets {

QHostAddress Plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

QHostAddress FromSockaddr(const sockaddr_storage& storage)
{
    QHostAddress address(reinterpret_cast<const sockaddr*>(&storage));
    return Plain(address);
}

bool ToSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage* storage, socklen_t* length)
{
    std::memset(storage, 0, sizeof(*storage));
    const QHostAddress plain = Plain(address);
    if (plain.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(plain.toIPv4Address());
        *length = sizeof(sockaddr_in);
        return true;
    }
    if (plain.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = plain.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, 16);
        in6->sin6_scope_id = plain.scopeId().toUInt();
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

int OpenPassiveListener(const QHostAddress& local, int minPort, int maxPort, quint16* port)
{
    const QHostAddress plain = Plain(local);
    const int family = plain.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    const int low = minPort > 0 ? minPort : (maxPort > 0 ? FirstUnprivilegedPort : 0);
    const int high = maxPort > 0 ? maxPort : (minPort > 0 ? LastPort : 0);
    const int span = (low > 0 && high >= low) ? high - low + 1 : 1;
    // Start at a random place so that sessions do not all fight over the same first port.
    const int first = span > 1 ? static_cast<int>(QRandomGenerator::global()->bounded(span)) : 0;
    for (int i = 0; i < span; ++i) {
        const int candidate = (low > 0 && high >= low) ? low + (first + i) % span : 0;
        const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // The port of a data connection this side closed stays in TIME_WAIT for a minute; without
        // address reuse every download would take its port out of the range for that long.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_storage storage{};
        socklen_t length = 0;
        ToSockaddr(plain, static_cast<quint16>(candidate), &storage, &length);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0 && ::listen(fd, 4) == 0) {
            sockaddr_storage bound{};
            socklen_t boundLength = sizeof(bound);
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
            *port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
            return fd;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return -1;
}

} // namespace ftpd::DataSockets

#include "ListeningSocket.h"

#include "FtpError.h"

#include <QTcpServer>

#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <string>

namespace ftpd {

namespace {

FtpError::Reason ListenFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return FtpError::Reason::PortInUse;
    case QAbstractSocket::SocketAccessError:
        return FtpError::Reason::PermissionDenied;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return FtpError::Reason::AddressNotAvailable;
    default:
        return FtpError::Reason::Other;
    }
}

[[noreturn]] void Fail(quint16 port, const std::string& reason, FtpError::Reason why)
{
    throw FtpError("cannot listen on port " + std::to_string(port) + ": " + reason, why);
}

} // namespace

void ListenOrAdopt(QTcpServer& server, const QHostAddress& address, quint16 port, int backlog,
                   const PrivilegedListener& privileged)
{
    server.setListenBacklogSize(backlog);
    if (server.listen(address, port))
        return;
    if (server.serverError() != QAbstractSocket::SocketAccessError || !privileged)
        Fail(port, server.errorString().toStdString(), ListenFailure(server.serverError()));
    int fd = -1;
    try {
        fd = privileged(address, port);
    } catch (const FtpError& error) {
        Fail(port, error.what(), error.reason());
    } catch (const std::exception& error) {
        // Whatever kept the privileged way from working, this process may not open the port.
        Fail(port, error.what(), FtpError::Reason::PermissionDenied);
    }
    int listening = 0;
    socklen_t length = sizeof(listening);
    // The backlog is ours to choose; listen() on a listening socket only changes it.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening ||
        ::listen(fd, backlog) != 0 || !server.setSocketDescriptor(fd)) {
        ::close(fd);
        Fail(port, "the socket handed over is not a listening one", FtpError::Reason::Other);
    }
}

} // namespace ftpd

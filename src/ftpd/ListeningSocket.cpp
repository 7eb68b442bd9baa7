#include "ListeningSocket.h"

#include "FtpError.h"

#include <QTcpServer>

#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <string>

namespace ftpd {

namespace {

[[noreturn]] void Fail(quint16 port, const std::string& reason)
{
    throw FtpError("cannot listen on port " + std::to_string(port) + ": " + reason);
}

} // namespace

void ListenOrAdopt(QTcpServer& server, const QHostAddress& address, quint16 port, int backlog,
                   const PrivilegedListener& privileged)
{
    server.setListenBacklogSize(backlog);
    if (server.listen(address, port))
        return;
    if (server.serverError() != QAbstractSocket::SocketAccessError || !privileged)
        Fail(port, server.errorString().toStdString());
    int fd = -1;
    try {
        fd = privileged(address, port);
    } catch (const std::exception& error) {
        Fail(port, error.what());
    }
    int listening = 0;
    socklen_t length = sizeof(listening);
    // The backlog is ours to choose; listen() on a listening socket only changes it.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening ||
        ::listen(fd, backlog) != 0 || !server.setSocketDescriptor(fd)) {
        ::close(fd);
        Fail(port, "the socket handed over is not a listening one");
    }
}

} // namespace ftpd

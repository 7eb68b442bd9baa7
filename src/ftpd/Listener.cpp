#include "Listener.h"

#include "FtpError.h"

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

} // namespace

Listener::Listener(Accept accept, QObject* parent) : QTcpServer(parent), m_accept(std::move(accept)) {}

void Listener::Open(const QHostAddress& address, int port, int backlog)
{
    if (isListening())
        close();
    if (port < 0 || port > 65535)
        throw FtpError("invalid port " + std::to_string(port), FtpError::Reason::InvalidPort);
    // A burst of devices connecting at once must not overflow the kernel's accept queue (each
    // overflow costs the client a SYN retry of a second or more).
    setListenBacklogSize(qBound(128, backlog, 4096));
    if (!listen(address, static_cast<quint16>(port)))
        throw FtpError("cannot listen on port " + std::to_string(port) + ": " + errorString().toStdString(),
                       ListenFailure(serverError()));
}

void Listener::incomingConnection(qintptr descriptor)
{
    m_accept(descriptor);
}

} // namespace ftpd

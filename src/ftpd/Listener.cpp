#include "Listener.h"

#include "FtpError.h"

namespace ftpd {

Listener::Listener(Accept accept, QObject* parent) : QTcpServer(parent), m_accept(std::move(accept)) {}

void Listener::Open(const QHostAddress& address, int port, int backlog, const PrivilegedListener& privileged)
{
    if (isListening())
        close();
    if (port < 0 || port > 65535)
        throw FtpError("invalid port " + std::to_string(port), FtpError::Reason::InvalidPort);
    // A burst of devices connecting at once must not overflow the kernel's accept queue (each
    // overflow costs the client a SYN retry of a second or more).
    ListenOrAdopt(*this, address, static_cast<quint16>(port), qBound(128, backlog, 4096), privileged);
}

void Listener::incomingConnection(qintptr descriptor)
{
    m_accept(descriptor);
}

} // namespace ftpd

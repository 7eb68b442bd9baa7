#include "ServerCore.h"

#include "DataSockets.h"
#include "FtpError.h"
#include "FtpSession.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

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

ServerCore::ServerCore(FtpEventHandler* handler, const FtpOptions& options)
    : m_handler(handler), m_options(options),
      m_guard(options.maxLoginFailures, options.failureWindowMs, options.lockoutMs)
{
}

ServerCore::~ServerCore()
{
    // Quiet teardown: the handler may already be half gone when the server is destroyed.
    const std::vector<FtpSession*> sessions = m_sessions;
    m_sessions.clear();
    for (FtpSession* session : sessions) {
        session->Silence();
        delete session;
    }
}

void ServerCore::SetOptions(const FtpOptions& options)
{
    m_options = options;
    m_guard = LoginGuard(options.maxLoginFailures, options.failureWindowMs, options.lockoutMs);
}

void ServerCore::StartListening()
{
    if (isListening())
        close();
    if (m_port < 0 || m_port > 65535)
        throw FtpError("invalid control port " + std::to_string(m_port), FtpError::Reason::InvalidPort);
    // A burst of devices connecting at once must not overflow the kernel's accept queue (each
    // overflow costs the client a SYN retry of a second or more).
    setListenBacklogSize(qBound(128, m_options.maxConnections, 4096));
    if (!listen(m_listenAddress, static_cast<quint16>(m_port)))
        throw FtpError("cannot listen on port " + std::to_string(m_port) + ": " + errorString().toStdString(),
                       ListenFailure(serverError()));
}

void ServerCore::CloseAll()
{
    const std::vector<FtpSession*> sessions = m_sessions;
    for (FtpSession* session : sessions)
        session->CloseNow();
}

void ServerCore::SessionFinished(FtpSession* session)
{
    m_sessions.erase(std::remove(m_sessions.begin(), m_sessions.end(), session), m_sessions.end());
    session->deleteLater();
}

void ServerCore::incomingConnection(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    const QString address = DataSockets::FromSockaddr(peer).toString();
    const auto sameAddress = std::count_if(m_sessions.begin(), m_sessions.end(), [&](const FtpSession* s) {
        return s->PeerAddressText() == address;
    });
    if (int(m_sessions.size()) >= m_options.maxConnections ||
        sameAddress >= m_options.maxConnectionsPerAddress) {
        static const char refusal[] = "421 Too many connections, try again later.\r\n";
        ::send(fd, refusal, sizeof(refusal) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        return;
    }
    // ABOR arrives as urgent data; inline it so the command line stays whole.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &one, sizeof(one));
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(fd);
        return;
    }
    auto* session = new FtpSession(*this, socket);
    m_sessions.push_back(session);
    session->Begin();
}

} // namespace ftpd

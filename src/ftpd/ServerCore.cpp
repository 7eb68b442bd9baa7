#include "ServerCore.h"

#include "DataSockets.h"
#include "FtpError.h"
#include "FtpEventHandler.h"
#include "FtpSession.h"
#include "ListeningSocket.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace ftpd {

ServerCore::ServerCore(FtpEventHandler* handler, const FtpOptions& options)
    : m_handler(handler), m_options(options),
      m_guard(options.maxLoginFailures, options.failureWindowMs, options.lockoutMs),
      m_control([this](qintptr descriptor) { Accept(descriptor, false); }),
      m_implicit([this](qintptr descriptor) { Accept(descriptor, true); }),
      m_refusals(options.limitReportIntervalMs, [this](const QString& address, int refused) {
          if (m_handler)
              m_handler->ConnectionsRefused(address, refused);
      })
{
}

ServerCore::~ServerCore()
{
    // Quiet teardown: the handler may already be half gone when the server is destroyed.
    m_handler = nullptr;
    const std::vector<FtpSession*> sessions = m_sessions;
    m_sessions.clear();
    for (FtpSession* session : sessions)
        delete session;
}

void ServerCore::SetOptions(const FtpOptions& options)
{
    m_options = options;
    m_guard = LoginGuard(options.maxLoginFailures, options.failureWindowMs, options.lockoutMs);
    m_refusals.SetInterval(options.limitReportIntervalMs);
}

void ServerCore::StartListening()
{
    StopListening();
    m_control.Open(m_settings.listenAddress, m_settings.port, m_options.maxConnections,
                   m_settings.privilegedListener);
    if (m_settings.implicitTlsPort < 0)
        return;
    try {
        m_implicit.Open(m_settings.listenAddress, m_settings.implicitTlsPort, m_options.maxConnections,
                        m_settings.privilegedListener);
    } catch (const FtpError& error) {
        m_implicitError = QString::fromStdString(error.what());
    }
}

void ServerCore::StopListening()
{
    m_control.close();
    m_implicit.close();
    m_implicitError.clear();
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

bool ServerCore::AtLimit(const QString& address) const
{
    if (int(m_sessions.size()) >= m_options.maxConnections)
        return true;
    const auto sameAddress = std::count_if(m_sessions.begin(), m_sessions.end(), [&](const FtpSession* s) {
        return s->PeerAddressText() == address;
    });
    return sameAddress >= m_options.maxConnectionsPerAddress;
}

void ServerCore::Accept(qintptr descriptor, bool implicitTls)
{
    const int fd = static_cast<int>(descriptor);
    sockaddr_storage peer{};
    socklen_t length = sizeof(peer);
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    const QString address = DataSockets::FromSockaddr(peer).toString();
    if (AtLimit(address)) {
        // In clear text even on the implicit port: a refusal costs no handshake.
        static const char refusal[] = "421 Too many connections, try again later.\r\n";
        ::send(fd, refusal, sizeof(refusal) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        m_refusals.Refused(address);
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
    auto* session = new FtpSession(*this, socket, implicitTls);
    m_sessions.push_back(session);
    session->Begin();
}

} // namespace ftpd

#include "FtpServer.h"

#include "ServerCore.h"

#include <QNetworkInterface>

#include <utility>

namespace ftpd {

FtpServer::FtpServer(FtpEventHandler* handler, QObject* parent) : FtpServer(handler, FtpOptions{}, parent) {}

FtpServer::FtpServer(FtpEventHandler* handler, const FtpOptions& options, QObject* parent)
    : QObject(parent), m_core(std::make_unique<ServerCore>(handler, options))
{
}

FtpServer::~FtpServer() = default;

QString FtpServer::LocalIP() const
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

QString FtpServer::VersionText() const
{
    return QStringLiteral("1.0");
}

void FtpServer::SetPort(int port)
{
    m_core->m_port = port;
}

void FtpServer::SetImplicitTlsPort(int port)
{
    m_core->m_implicitTlsPort = port;
}

void FtpServer::SetMinDataPort(int port)
{
    m_core->m_minDataPort = qBound(0, port, 65535);
}

void FtpServer::SetMaxDataPort(int port)
{
    m_core->m_maxDataPort = qBound(0, port, 65535);
}

void FtpServer::SetListenAddress(const QHostAddress& address)
{
    m_core->m_listenAddress = address;
}

void FtpServer::SetPrivilegedListener(PrivilegedListener listener)
{
    m_core->m_privilegedListener = std::move(listener);
}

void FtpServer::SetTls(std::shared_ptr<const TlsContext> context, TlsPolicy policy)
{
    m_core->m_tlsContext = std::move(context);
    m_core->m_tlsPolicy = policy;
}

void FtpServer::SetHiddenNames(const HiddenNames& names)
{
    m_core->m_hiddenNames = names;
}

const FtpOptions& FtpServer::Options() const
{
    return m_core->Options();
}

void FtpServer::SetOptions(const FtpOptions& options)
{
    m_core->SetOptions(options);
}

void FtpServer::Start()
{
    m_core->StartListening();
}

void FtpServer::Stop()
{
    m_core->StopListening();
    m_core->CloseAll();
}

bool FtpServer::IsListening() const
{
    return m_core->IsListening();
}

quint16 FtpServer::ServerPort() const
{
    return m_core->ControlPort();
}

quint16 FtpServer::ImplicitTlsServerPort() const
{
    return m_core->ImplicitTlsPort();
}

QString FtpServer::ImplicitTlsError() const
{
    return m_core->ImplicitTlsError();
}

int FtpServer::ConnectionCount() const
{
    return m_core->SessionCount();
}

} // namespace ftpd

#include "FtpServer.h"

#include "DataSockets.h"
#include "ServerCore.h"

#include <QNetworkInterface>

#include <utility>

namespace ftpd {

namespace {

template <typename Edit> void Change(ServerCore& core, Edit edit)
{
    ServerSettings settings = core.Settings();
    edit(settings);
    core.SetSettings(settings);
}

int PortInRange(int port)
{
    return qBound(0, port, DataSockets::LastPort);
}

} // namespace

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
    return QStringLiteral(VELMARIS_FTPD_VERSION);
}

void FtpServer::SetPort(int port)
{
    Change(*m_core, [port](ServerSettings& s) { s.port = port; });
}

void FtpServer::SetImplicitTlsPort(int port)
{
    Change(*m_core, [port](ServerSettings& s) { s.implicitTlsPort = port; });
}

void FtpServer::SetMinDataPort(int port)
{
    Change(*m_core, [port](ServerSettings& s) { s.minDataPort = PortInRange(port); });
}

void FtpServer::SetMaxDataPort(int port)
{
    Change(*m_core, [port](ServerSettings& s) { s.maxDataPort = PortInRange(port); });
}

void FtpServer::SetListenAddress(const QHostAddress& address)
{
    Change(*m_core, [&address](ServerSettings& s) { s.listenAddress = address; });
}

void FtpServer::SetPrivilegedListener(PrivilegedListener listener)
{
    Change(*m_core, [&listener](ServerSettings& s) { s.privilegedListener = std::move(listener); });
}

void FtpServer::SetTls(std::shared_ptr<const TlsContext> context, TlsPolicy policy)
{
    Change(*m_core, [&context, policy](ServerSettings& s) {
        s.tlsContext = std::move(context);
        s.tlsPolicy = policy;
    });
}

void FtpServer::SetHiddenNames(const HiddenNames& names)
{
    Change(*m_core, [&names](ServerSettings& s) { s.hiddenNames = names; });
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

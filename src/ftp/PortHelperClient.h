#pragma once

#include <QHostAddress>
#include <QString>

// The host's side of velmaris-listen: the helper that may open the FTP ports below 1024 the
// administrator allows, so that the host needs no privilege of its own.
namespace PortHelperClient {

// The helper beside an installation of the program (<prefix>/libexec/velmaris), else the
// system's; empty when there is none.
QString HelperPath(const QString& executableFolder);

// A listening socket (close-on-exec) on address and port made by the helper at helperPath.
// Throws ftpd::FtpError when the system refused the helper the port (in use, no such address),
// std::runtime_error saying why for any other failure.
int OpenListeningSocket(const QString& helperPath, const QHostAddress& address, quint16 port);

} // namespace PortHelperClient

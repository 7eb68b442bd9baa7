#pragma once

#include "ftpd/TlsPolicy.h"

#include <QString>

// The log line for something the FTP engine refused for its TLS policy, or a TLS negotiation
// that failed, naming the device's address, or the agent (agentCode) once logged in.
QString TlsRefusalLine(const QString& remoteIP, const QString& agentCode, ftpd::TlsRefusal refusal,
                       const QString& detail);

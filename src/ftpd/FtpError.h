#pragma once

#include <stdexcept>
#include <string>

namespace ftpd {

// Raised by FtpServer::Start() when the control port cannot be opened. The reason is kept apart
// from the text, so a caller can tell its user what to do about it.
class FtpError final : public std::runtime_error
{
public:
    enum class Reason
    {
        Other,
        InvalidPort,         // not a port number
        PortInUse,           // another socket listens there (EADDRINUSE)
        PermissionDenied,    // a port below 1024 without the right to it (EACCES)
        AddressNotAvailable, // the listen address is not one of this machine's (EADDRNOTAVAIL)
    };

    explicit FtpError(const std::string& what, Reason reason = Reason::Other)
        : std::runtime_error(what), m_reason(reason)
    {
    }

    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace ftpd

#pragma once

#include <stdexcept>
#include <string>

namespace ftpd {

// Raised by FtpServer::Start() when the control port cannot be opened.
class FtpError final : public std::runtime_error
{
public:
    explicit FtpError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace ftpd

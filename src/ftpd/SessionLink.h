#pragma once

#include <mutex>

namespace ftpd {

class FtpSession;

// Lets other threads reach a session that may be gone: the session clears the pointer, under
// the mutex, before it is destroyed.
struct SessionLink
{
    std::mutex mutex;
    FtpSession* session = nullptr;
};

} // namespace ftpd

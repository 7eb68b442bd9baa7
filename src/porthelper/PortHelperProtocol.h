#pragma once

// What velmaris-listen and the host say to each other. The host starts the helper with one end
// of a Unix stream socket pair as its standard input and the port and address as its arguments:
//
//     velmaris-listen PORT ADDRESS
//
// The helper answers with one PortHelperReply on that socket: status 0 with the listening
// socket attached (SCM_RIGHTS), or an errno value without one, and exits.
#include <cstdint>

struct PortHelperReply
{
    std::int32_t status;
};

// Status for a port the administrator has not allowed.
inline constexpr std::int32_t PortHelperNotAllowed = -1;

// velmaris-listen: opens a listening TCP socket on one of the ports the administrator allows and
// passes it to the program that started it. It is the only part of Velmaris that may listen on a
// port below 1024 (the cap_net_bind_service file capability), so the host itself runs without
// privilege and in the user's unchanged environment. It reads nothing but its arguments and the
// ports file, opens nothing but that one socket, and exits.

#include "PortHelperProtocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VELMARIS_PORTS_FILE
#error "VELMARIS_PORTS_FILE must name the administrator's ports file"
#endif

namespace {

constexpr int RequestSocket = STDIN_FILENO;
constexpr int Backlog = 128; // the host sets its own once it has the socket

// A port in plain decimal, 1..65535, or 0 when the text is anything else.
int ParsePort(const char* text, const char* end)
{
    if (text == end || end - text > 5)
        return 0;
    int port = 0;
    for (const char* c = text; c != end; ++c) {
        if (*c < '0' || *c > '9')
            return 0;
        port = port * 10 + (*c - '0');
    }
    return port <= 65535 ? port : 0;
}

// Only a file and a folder that no one but root can change are believed.
bool OwnedByRootOnly(const struct stat& info)
{
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when the ports file lists the port: one port a line, "#" starts a comment.
bool PortAllowed(int port)
{
    const char* path = VELMARIS_PORTS_FILE;
    char folder[256];
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr || slash == path || size_t(slash - path) >= sizeof(folder))
        return false;
    std::memcpy(folder, path, size_t(slash - path));
    folder[slash - path] = '\0';
    struct stat info
    {
    };
    if (::stat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || !OwnedByRootOnly(info))
        return false;
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char text[4096];
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && OwnedByRootOnly(info) &&
        info.st_size < off_t(sizeof(text)))
        length = ::read(fd, text, sizeof(text));
    ::close(fd);
    if (length < 0)
        return false;
    for (const char* line = text; line < text + length;) {
        const char* end = static_cast<const char*>(std::memchr(line, '\n', size_t(text + length - line)));
        if (end == nullptr)
            end = text + length;
        const char* stop = static_cast<const char*>(std::memchr(line, '#', size_t(end - line)));
        if (stop == nullptr)
            stop = end;
        while (line < stop && (*line == ' ' || *line == '\t'))
            ++line;
        while (stop > line && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r'))
            --stop;
        if (ParsePort(line, stop) == port)
            return true;
        line = end + 1;
    }
    return false;
}

// The request socket must be what the host passes: a connected Unix stream socket.
bool IsRequestSocket(int fd)
{
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof(int);
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0)
        return false;
    length = sizeof(int);
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return false;
    sockaddr_un peer{};
    socklen_t peerLength = sizeof(peer);
    return domain == AF_UNIX && type == SOCK_STREAM &&
           ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

// Gives up every capability: nothing after the bind needs one.
void DropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capset, &header, data);
}

// A listening socket on the address (a literal IPv4 or IPv6 address; "::" also takes IPv4) and
// port, or -1 with errno set.
int Listen(const char* address, int port)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        length = sizeof(*v4);
    } else if (::inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        length = sizeof(*v6);
    } else {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    const int zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (storage.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, Backlog) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool Reply(std::int32_t status, int fd)
{
    PortHelperReply reply{status};
    iovec part{&reply, sizeof(reply)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    return ::sendmsg(RequestSocket, &message, MSG_NOSIGNAL) == ssize_t(sizeof(reply));
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing inherited is used: no environment, no descriptor besides the three standard ones.
    ::clearenv();
    ::close_range(3, ~0U, 0);
    if (argc != 3 || !IsRequestSocket(RequestSocket)) {
        std::fprintf(stderr,
                     "usage: %s PORT ADDRESS, started by velmaris with a Unix socket as standard input\n",
                     argc > 0 ? argv[0] : "velmaris-listen");
        return 2;
    }
    const int port = ParsePort(argv[1], argv[1] + std::strlen(argv[1]));
    if (port == 0) {
        Reply(EINVAL, -1);
        return 1;
    }
    if (!PortAllowed(port)) {
        DropCapabilities();
        Reply(PortHelperNotAllowed, -1);
        return 1;
    }
    const int fd = Listen(argv[2], port);
    const int error = errno;
    DropCapabilities();
    if (fd < 0) {
        Reply(error != 0 ? error : EINVAL, -1);
        return 1;
    }
    return Reply(0, fd) ? 0 : 1;
}

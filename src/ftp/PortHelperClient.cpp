#include "PortHelperClient.h"

#include "ftpd/FtpError.h"
#include "porthelper/PortHelperProtocol.h"

#include <QDir>
#include <QFileInfo>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace PortHelperClient {

namespace {

constexpr int AnswerTimeoutMs = 5000;
constexpr char HelperName[] = "velmaris-listen";

std::string AddressArgument(const QHostAddress& address)
{
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv6)
        return "::";
    if (address == QHostAddress::AnyIPv4)
        return "0.0.0.0";
    return address.toString().toStdString();
}

// The helper's answer and the descriptor it passed (-1 with none).
int ReceiveAnswer(int socket, PortHelperReply& reply)
{
    pollfd ready{socket, POLLIN, 0};
    if (::poll(&ready, 1, AnswerTimeoutMs) != 1)
        throw std::runtime_error("velmaris-listen did not answer");
    iovec part{&reply, sizeof(reply)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    int fd = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
    }
    if (received != ssize_t(sizeof(reply)) || (message.msg_flags & (MSG_CTRUNC | MSG_TRUNC))) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("velmaris-listen gave no answer");
    }
    return fd;
}

} // namespace

QString HelperPath(const QString& executableFolder)
{
    const QStringList candidates{
        QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/velmaris/")) + u'/' +
            QLatin1String(HelperName),
        QStringLiteral("/usr/local/libexec/velmaris/") + QLatin1String(HelperName),
        QStringLiteral("/usr/libexec/velmaris/") + QLatin1String(HelperName),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QString();
}

int OpenListeningSocket(const QString& helperPath, const QHostAddress& address, quint16 port)
{
    if (helperPath.isEmpty())
        throw std::runtime_error("velmaris-listen is not installed");
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        throw std::runtime_error(std::strerror(errno));
    const std::string program = QFile::encodeName(helperPath).toStdString();
    const std::string portText = std::to_string(port);
    const std::string addressText = AddressArgument(address);
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(portText.c_str()),
                               const_cast<char*>(addressText.c_str()), nullptr};
    char* const environment[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        throw std::runtime_error(helperPath.toStdString() + ": " + std::strerror(spawned));
    }
    PortHelperReply reply{};
    int fd = -1;
    std::string failure;
    try {
        fd = ReceiveAnswer(sockets[0], reply);
    } catch (const std::runtime_error& error) {
        failure = error.what();
        ::kill(child, SIGKILL);
    }
    ::close(sockets[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (reply.status == 0 && fd >= 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    if (reply.status == PortHelperNotAllowed)
        throw std::runtime_error("port " + portText + " is not allowed in velmaris-listen's ports file");
    // The helper could open the port but the system refused it: as the host's own listen would.
    const std::string text = std::string("velmaris-listen: ") + std::strerror(reply.status);
    if (reply.status == EADDRINUSE)
        throw ftpd::FtpError(text, ftpd::FtpError::Reason::PortInUse);
    if (reply.status == EADDRNOTAVAIL)
        throw ftpd::FtpError(text, ftpd::FtpError::Reason::AddressNotAvailable);
    throw std::runtime_error(text);
}

} // namespace PortHelperClient

#include "TransferWorker.h"

#include "DataSockets.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

namespace ftpd {

using Status = TransferOutcome::Status;

namespace {
// Small pieces keep the receiver busy while we send (measured faster on loopback than large
// ones) and let an abort be seen between them.
constexpr size_t SendfileChunk = 64 * 1024;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
} // namespace

TransferWorker::TransferWorker() : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TransferWorker::~TransferWorker()
{
    Abort();
    Join();
    CloseFd(m_wakeFd);
}

void TransferWorker::Start(TransferJob job, Finished finished)
{
    Join();
    m_abort = false;
    m_bytes = 0;
    eventfd_t drained = 0;
    ::eventfd_read(m_wakeFd, &drained);
    m_thread = std::thread([this, job = std::move(job), finished = std::move(finished)]() mutable {
        Run(std::move(job), finished);
    });
}

void TransferWorker::Abort()
{
    m_abort = true;
    ::eventfd_write(m_wakeFd, 1);
    std::lock_guard lock(m_dataMutex);
    if (m_dataFd >= 0)
        ::shutdown(m_dataFd, SHUT_RDWR);
}

bool TransferWorker::Adopt(int dataFd, int stallTimeoutMs)
{
    const int flags = ::fcntl(dataFd, F_GETFL);
    ::fcntl(dataFd, F_SETFL, flags & ~O_NONBLOCK);
    if (stallTimeoutMs > 0) {
        const timeval timeout{stallTimeoutMs / 1000, (stallTimeoutMs % 1000) * 1000};
        ::setsockopt(dataFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        ::setsockopt(dataFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    std::lock_guard lock(m_dataMutex);
    m_dataFd = dataFd;
    // An abort that came before the socket was registered still ends the transfer.
    return !m_abort;
}

void TransferWorker::Release(int& dataFd)
{
    {
        std::lock_guard lock(m_dataMutex);
        m_dataFd = -1;
    }
    CloseFd(dataFd);
}

Status TransferWorker::Failed(Status status) const
{
    if (m_abort)
        return Status::Aborted;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::Stalled : status;
}

void TransferWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

Status TransferWorker::Wait(int fd, short events, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (m_abort)
            return Status::Aborted;
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Status::NetworkError;
        if (m_abort || (fds[1].revents & POLLIN))
            return Status::Aborted;
        if (ready == 0)
            return Status::Stalled;
        return Status::Completed;
    }
}

void TransferWorker::Run(TransferJob job, const Finished& finished)
{
    // A client that drops the data connection must cost a failed transfer, not the process:
    // sendfile has no MSG_NOSIGNAL, so SIGPIPE is held off on this thread (EPIPE comes instead).
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    TransferOutcome outcome;
    int dataFd = -1;
    outcome.status = Connect(job, &dataFd, &outcome.refusedPeers);
    if (outcome.status == Status::Completed && !Adopt(dataFd, job.stallTimeoutMs))
        outcome.status = Status::Aborted;
    if (outcome.status == Status::Completed) {
        switch (job.kind) {
        case TransferJob::Kind::SendFile:
            outcome.status = SendFile(job, dataFd);
            break;
        case TransferJob::Kind::SendBuffer:
            outcome.status = SendBuffer(job, dataFd);
            break;
        case TransferJob::Kind::Receive:
            outcome.status = Receive(job, dataFd);
            break;
        }
    }
    if (job.fileFd >= 0) {
        // Buffered write errors (a full disk on a network file system) show up at close.
        const int closed = ::close(job.fileFd);
        if (closed != 0 && job.kind == TransferJob::Kind::Receive && outcome.status == Status::Completed)
            outcome.status = errno == ENOSPC ? Status::DiskFull : Status::FileError;
    }
    Release(dataFd);
    CloseFd(job.listenFd);
    outcome.bytes = m_bytes;
    m_outcome = outcome;
    finished(outcome);
}

Status TransferWorker::Connect(TransferJob& job, int* dataFd, int* refused)
{
    if (job.listenFd >= 0) {
        for (;;) {
            const Status ready = Wait(job.listenFd, POLLIN, job.connectTimeoutMs);
            if (ready != Status::Completed)
                return ready == Status::Stalled ? Status::NoConnection : ready;
            sockaddr_storage peer{};
            socklen_t length = sizeof(peer);
            const int fd = ::accept4(job.listenFd, reinterpret_cast<sockaddr*>(&peer), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                    continue;
                return Status::NoConnection;
            }
            // SECURITY: only the control connection's peer may use this data port, or anyone
            // who guesses it could take the file (RFC 2577 port stealing).
            if (DataSockets::FromSockaddr(peer) != DataSockets::Plain(job.allowedPeer)) {
                ::close(fd);
                ++*refused;
                continue;
            }
            *dataFd = fd;
            CloseFd(job.listenFd);
            return Status::Completed;
        }
    }
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    if (!DataSockets::ToSockaddr(job.activeAddress, job.activePort, &target, &targetLength))
        return Status::NoConnection;
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Status::NoConnection;
    sockaddr_storage local{};
    socklen_t localLength = 0;
    if (DataSockets::ToSockaddr(job.bindAddress, 0, &local, &localLength) &&
        local.ss_family == target.ss_family)
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), localLength);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), targetLength) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return Status::NoConnection;
    }
    const Status ready = Wait(fd, POLLOUT, job.connectTimeoutMs);
    int error = 0;
    socklen_t errorLength = sizeof(error);
    if (ready != Status::Completed || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 ||
        error != 0) {
        ::close(fd);
        return ready == Status::Aborted ? Status::Aborted : Status::NoConnection;
    }
    *dataFd = fd;
    return Status::Completed;
}

Status TransferWorker::SendFile(const TransferJob& job, int dataFd)
{
    for (;;) {
        if (m_abort)
            return Status::Aborted;
        const ssize_t sent = ::sendfile(dataFd, job.fileFd, nullptr, SendfileChunk);
        if (sent > 0) {
            m_bytes += sent;
            continue;
        }
        if (sent == 0)
            return Status::Completed;
        if (errno == EINTR)
            continue;
        // sendfile cannot read this file (for example a special one): the transfer fails
        // rather than falling back to copying it through memory.
        return Failed((errno == EPIPE || errno == ECONNRESET || errno == EAGAIN) ? Status::NetworkError
                                                                                 : Status::FileError);
    }
}

Status TransferWorker::SendBuffer(const TransferJob& job, int dataFd)
{
    qsizetype offset = 0;
    while (offset < job.buffer.size()) {
        if (m_abort)
            return Status::Aborted;
        const ssize_t sent =
            ::send(dataFd, job.buffer.constData() + offset, size_t(job.buffer.size() - offset), MSG_NOSIGNAL);
        if (sent > 0) {
            offset += sent;
            m_bytes += sent;
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return Failed(Status::NetworkError);
    }
    return Status::Completed;
}

Status TransferWorker::Receive(const TransferJob& job, int dataFd)
{
    std::vector<char> buffer(size_t(qMax(4096, job.bufferBytes)));
    for (;;) {
        if (m_abort)
            return Status::Aborted;
        const ssize_t got = ::recv(dataFd, buffer.data(), buffer.size(), 0);
        if (got == 0)
            return m_abort ? Status::Aborted : Status::Completed;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Failed(Status::NetworkError);
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t n = ::write(job.fileFd, buffer.data() + written, size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return errno == ENOSPC ? Status::DiskFull : Status::FileError;
            written += n;
        }
        m_bytes += got;
    }
}

} // namespace ftpd

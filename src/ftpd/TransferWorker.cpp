#include "TransferWorker.h"

#include "DataSockets.h"
#include "DataTls.h"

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
// How long a finished protected transfer waits for the client's close_notify.
constexpr int TlsCloseWaitMs = 5000;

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
    if (std::exchange(m_prepared, false)) {
        std::lock_guard lock(m_jobMutex);
        m_pendingJob.emplace(std::move(job), std::move(finished));
        m_jobGiven.notify_one();
        return;
    }
    Join();
    m_abort = false;
    m_bytes = 0;
    eventfd_t drained = 0;
    ::eventfd_read(m_wakeFd, &drained);
    m_thread = std::thread([this, job = std::move(job), finished = std::move(finished)]() mutable {
        Run(std::move(job), std::move(finished));
    });
}

void TransferWorker::Prepare(TransferJob connection)
{
    Start(std::move(connection), nullptr);
    m_prepared = true;
}

bool TransferWorker::TakeJob(TransferJob& job, Finished& finished)
{
    std::unique_lock lock(m_jobMutex);
    m_jobGiven.wait(lock, [this] { return m_pendingJob || m_abort; });
    if (!m_pendingJob)
        return false;
    auto [given, callback] = std::move(*m_pendingJob);
    m_pendingJob.reset();
    // The connection stays as prepared; what to move comes from the transfer command.
    job.kind = given.kind;
    job.fileFd = given.fileFd;
    job.buffer = std::move(given.buffer);
    job.bufferBytes = given.bufferBytes;
    finished = std::move(callback);
    return true;
}

void TransferWorker::Abort()
{
    m_prepared = false;
    {
        std::lock_guard lock(m_jobMutex);
        m_abort = true;
    }
    m_jobGiven.notify_one();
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

void TransferWorker::Run(TransferJob job, Finished finished)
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
    if (outcome.status == Status::Completed && job.tls)
        outcome.status = StartTls(job, dataFd, &outcome.tlsError);
    if (!finished && !TakeJob(job, finished)) {
        m_tls.reset();
        Release(dataFd);
        CloseFd(job.listenFd);
        return;
    }
    if (outcome.status == Status::Completed && m_abort)
        outcome.status = Status::Aborted;
    if (outcome.status == Status::Completed) {
        switch (job.kind) {
        case TransferJob::Kind::SendFile:
            outcome.status = m_tls ? SendFileEncrypted(job) : SendFile(job, dataFd);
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
    if (m_tls && outcome.status == Status::Completed)
        m_tls->Shutdown(TlsCloseWaitMs);
    m_tls.reset();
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

Status TransferWorker::StartTls(const TransferJob& job, int dataFd, QString* error)
{
    m_tls = std::make_unique<DataTls>(*job.tls, job.tlsSessionContext);
    const DataTls::Result result = m_tls->Accept(dataFd, job.connectTimeoutMs);
    if (result == DataTls::Result::Ok)
        return Status::Completed;
    *error = m_tls->Error();
    if (result == DataTls::Result::NotResumed)
        m_tls->Shutdown(0); // a clean end, so the client reads the refusal on the control connection
    m_tls.reset();
    if (m_abort)
        return Status::Aborted;
    return result == DataTls::Result::NotResumed ? Status::TlsNotResumed : Status::TlsFailed;
}

ssize_t TransferWorker::ReceiveBytes(int dataFd, char* buffer, size_t length)
{
    if (!m_tls) {
        ssize_t got = 0;
        do
            got = ::recv(dataFd, buffer, length, 0);
        while (got < 0 && errno == EINTR);
        return got;
    }
    // TLS hands out one record (16 KiB) per call: take every record already received, so the
    // file gets few large writes.
    size_t filled = 0;
    do {
        const ssize_t got = m_tls->Read(buffer + filled, length - filled);
        if (got <= 0)
            return filled > 0 ? ssize_t(filled) : got;
        filled += size_t(got);
    } while (filled < length && m_tls->HasBufferedInput());
    return ssize_t(filled);
}

Status TransferWorker::SendFileEncrypted(const TransferJob& job)
{
    // No kernel TLS here: the file is read in large pieces, each encrypted straight from the
    // buffer into as many full-size records as it takes.
    std::vector<char> buffer(size_t(qMax(64 * 1024, job.bufferBytes)));
    for (;;) {
        if (m_abort)
            return Status::Aborted;
        const ssize_t got = ::read(job.fileFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::FileError;
        if (got == 0)
            return Status::Completed;
        if (!m_tls->WriteAll(buffer.data(), size_t(got)))
            return Failed(Status::NetworkError);
        m_bytes += got;
    }
}

Status TransferWorker::SendBuffer(const TransferJob& job, int dataFd)
{
    if (m_tls) {
        if (!m_tls->WriteAll(job.buffer.constData(), size_t(job.buffer.size())))
            return Failed(Status::NetworkError);
        m_bytes += job.buffer.size();
        return Status::Completed;
    }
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
        const ssize_t got = ReceiveBytes(dataFd, buffer.data(), buffer.size());
        if (got == 0)
            return m_abort ? Status::Aborted : Status::Completed;
        if (got < 0)
            return Failed(Status::NetworkError);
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

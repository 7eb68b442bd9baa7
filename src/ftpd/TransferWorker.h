#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ftpd {

class DataTls;
class TlsContext;

// What one data transfer is to do. File and socket descriptors passed in belong to the worker
// from start() on: it closes them.
struct TransferJob
{
    enum class Kind
    {
        SendFile,
        SendBuffer,
        Receive
    };
    Kind kind = Kind::SendBuffer;
    int fileFd = -1;
    QByteArray buffer;
    // Passive: accept on listenFd, only from allowedPeer. Active: connect to activeAddress.
    int listenFd = -1;
    QHostAddress allowedPeer;
    QHostAddress activeAddress;
    quint16 activePort = 0;
    QHostAddress bindAddress;
    int connectTimeoutMs = 30'000;
    int stallTimeoutMs = 120'000;
    int bufferBytes = 256 * 1024;
    // Protected (PROT P): TLS with this context, resuming the session made under this id context.
    std::shared_ptr<const TlsContext> tls;
    QByteArray tlsSessionContext;
};

struct TransferOutcome
{
    enum class Status
    {
        Completed,
        NoConnection,
        Aborted,
        NetworkError,
        Stalled,
        FileError,
        DiskFull,
        // A protected data connection whose handshake failed.
        TlsFailed,
        // A protected data connection that made a fresh TLS session instead of resuming the
        // control connection's.
        TlsNotResumed
    };
    Status status = Status::NetworkError;
    qint64 bytes = 0;
    int refusedPeers = 0;
    // Why a protected data connection was refused.
    QString tlsError;
};

// Runs one transfer on a thread of its own with raw sockets (sendfile for files), so the
// server's thread only sees the start and the end. The data socket blocks, with the stall
// time-out as its send/receive time-out; Abort() shuts it down, which ends any blocked call.
class TransferWorker final
{
public:
    using Finished = std::function<void(const TransferOutcome&)>;

    TransferWorker();
    ~TransferWorker();
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    // `finished` is called on the worker thread, last thing before it ends.
    void Start(TransferJob job, Finished finished);
    // Accepts the passive data connection (job.listenFd, job.allowedPeer, timeouts, TLS) now and
    // makes its TLS handshake, before the transfer command: a client may wait for the handshake
    // before it sends that command (curl does). The transfer runs once Start() gives the rest of
    // the job; Abort() before that ends it without a call to `finished`.
    void Prepare(TransferJob connection);
    // Ends the running or prepared transfer.
    void Abort();
    bool Prepared() const { return m_prepared; }
    // Waits for the worker thread; called before a new Start and on destruction.
    void Join();
    qint64 BytesSoFar() const { return m_bytes.load(std::memory_order_relaxed); }
    // The last transfer's outcome; read it only after Join().
    const TransferOutcome& Outcome() const { return m_outcome; }

private:
    void Run(TransferJob job, Finished finished);
    // Waits for the job of a prepared connection; false when aborted before it came.
    bool TakeJob(TransferJob& job, Finished& finished);
    TransferOutcome::Status Connect(TransferJob& job, int* dataFd, int* refused);
    TransferOutcome::Status SendFile(const TransferJob& job, int dataFd);
    TransferOutcome::Status SendBuffer(const TransferJob& job, int dataFd);
    TransferOutcome::Status Receive(const TransferJob& job, int dataFd);
    TransferOutcome::Status SendFileEncrypted(const TransferJob& job);
    TransferOutcome::Status StartTls(const TransferJob& job, int dataFd, QString* error);
    ssize_t ReceiveBytes(int dataFd, char* buffer, size_t length);
    // Waits for `events` on fd; Completed when ready, otherwise why not.
    TransferOutcome::Status Wait(int fd, short events, int timeoutMs);
    // Makes the connected socket blocking with time-outs and reachable for Abort().
    bool Adopt(int dataFd, int stallTimeoutMs);
    void Release(int& dataFd);
    TransferOutcome::Status Failed(TransferOutcome::Status status) const;

    int m_wakeFd = -1;
    std::mutex m_dataMutex;
    int m_dataFd = -1;
    std::atomic<bool> m_abort{false};
    std::atomic<qint64> m_bytes{0};
    // A prepared connection waiting for its job (session thread only).
    bool m_prepared = false;
    std::mutex m_jobMutex;
    std::condition_variable m_jobGiven;
    std::optional<std::pair<TransferJob, Finished>> m_pendingJob;
    TransferOutcome m_outcome;
    // The running protected transfer's TLS; used on the worker thread only.
    std::unique_ptr<DataTls> m_tls;
    std::thread m_thread;
};

} // namespace ftpd

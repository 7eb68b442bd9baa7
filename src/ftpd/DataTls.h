#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

using SSL = struct ssl_st;

namespace ftpd {

class TlsContext;

// TLS on one data connection, on a transfer worker: blocking calls on a socket whose time-outs
// the worker has set, ended early by shutting the socket down.
class DataTls final
{
public:
    enum class Result
    {
        Ok,
        Failed,
        // The handshake made a fresh session instead of resuming the control connection's.
        NotResumed
    };

    DataTls(const TlsContext& context, const QByteArray& sessionIdContext);
    ~DataTls();
    DataTls(const DataTls&) = delete;
    DataTls& operator=(const DataTls&) = delete;

    // The handshake, within timeoutMs in all (none when 0 or less).
    Result Accept(int fd, int timeoutMs);
    // False on any failure (errno tells a time-out from the rest).
    bool WriteAll(const char* data, size_t length);
    // Bytes read, 0 at the peer's close_notify, -1 on failure, including a connection that
    // ends without close_notify (a cut that could hide a truncation).
    ssize_t Read(char* buffer, size_t length);
    // Received bytes not handed out yet (whole or partial records).
    bool HasBufferedInput() const;
    // Sends close_notify and gives the peer up to waitMs to answer with its own.
    void Shutdown(int waitMs);
    QString Error() const { return m_error; }

private:
    bool Handshake(int timeoutMs);
    void Fail(const char* what);

    SSL* m_ssl = nullptr;
    QByteArray m_sessionIdContext;
    int m_fd = -1;
    QString m_error;
};

} // namespace ftpd

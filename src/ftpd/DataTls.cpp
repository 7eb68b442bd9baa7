#include "DataTls.h"

#include "TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace ftpd {

namespace {
// With read-ahead, one receive call takes many records at once instead of one per call.
constexpr size_t ReadAheadBytes = 256 * 1024;
// Records are gathered and sent in pieces of this size, not one system call per 16 KiB record.
constexpr long WriteGatherBytes = 256 * 1024;
} // namespace

DataTls::DataTls(const TlsContext& context, const QByteArray& sessionIdContext)
    : m_ssl(SSL_new(context.Native())), m_sessionIdContext(sessionIdContext)
{
    if (!m_ssl)
        return;
    SSL_set_session_id_context(m_ssl, reinterpret_cast<const unsigned char*>(sessionIdContext.constData()),
                               unsigned(sessionIdContext.size()));
    // TLS 1.3: one ticket per data connection. A client that resumes from the last ticket it
    // received (curl does) needs a fresh one for its next data connection; the session it
    // resumes from stays the control connection's, which Accept checks.
    SSL_set_num_tickets(m_ssl, 1);
    SSL_set_read_ahead(m_ssl, 1);
    SSL_set_default_read_buffer_len(m_ssl, ReadAheadBytes);
}

DataTls::~DataTls()
{
    SSL_free(m_ssl);
}

void DataTls::Fail(const char* what)
{
    const int savedErrno = errno;
    const QString details = TlsErrorText();
    m_error = QString::fromLatin1(what) + (details.isEmpty() ? QString() : QStringLiteral(": ") + details);
    errno = savedErrno;
}

bool DataTls::Handshake(int timeoutMs)
{
    // Non-blocking for the handshake alone: one deadline for all of it, so a peer that connects
    // and then trickles or sends nothing cannot hold the transfer for the stall time-out.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool done = false;
    for (;;) {
        const int result = SSL_accept(m_ssl);
        if (result == 1) {
            done = true;
            break;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            Fail("TLS handshake failed");
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{m_fd, short(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        int ready = 0;
        const int wait = timeoutMs <= 0 ? -1 : int(std::max<long long>(0, left.count()));
        do
            ready = wait != 0 ? ::poll(&fd, 1, wait) : 0;
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            errno = ETIMEDOUT;
            Fail("TLS handshake timed out");
            break;
        }
    }
    const int savedErrno = errno;
    ::fcntl(m_fd, F_SETFL, flags);
    errno = savedErrno;
    return done;
}

DataTls::Result DataTls::Accept(int fd, int timeoutMs)
{
    m_fd = fd;
    ERR_clear_error();
    BIO* socket = m_ssl ? BIO_new_socket(fd, BIO_NOCLOSE) : nullptr;
    BIO* gather = socket ? BIO_new(BIO_f_buffer()) : nullptr;
    if (!gather || BIO_set_write_buffer_size(gather, WriteGatherBytes) != 1) {
        BIO_free(gather);
        BIO_free(socket);
        Fail("cannot start TLS");
        return Result::Failed;
    }
    // Reads straight from the socket; writes through the gathering buffer, which holds a
    // reference of its own to the socket.
    BIO_push(gather, socket);
    BIO_up_ref(socket);
    SSL_set_bio(m_ssl, socket, gather);
    if (!Handshake(timeoutMs))
        return Result::Failed;
    // SECURITY: the data must go to whoever holds the control connection's keys, not to anyone
    // who wins the race to the port. The session carries the context of the connection that
    // made it; a fresh one, or one resumed from another connection, is refused.
    unsigned int length = 0;
    const unsigned char* context = SSL_SESSION_get0_id_context(SSL_get0_session(m_ssl), &length);
    const bool ours = length == unsigned(m_sessionIdContext.size()) &&
                      std::memcmp(context, m_sessionIdContext.constData(), length) == 0;
    if (!SSL_session_reused(m_ssl) || !ours) {
        m_error = QStringLiteral("the data connection did not resume the control connection's TLS session");
        return Result::NotResumed;
    }
    return Result::Ok;
}

bool DataTls::WriteAll(const char* data, size_t length)
{
    ERR_clear_error();
    size_t written = 0;
    // A blocking socket: one call writes all of it (as many records as it takes) or fails.
    if (SSL_write_ex(m_ssl, data, length, &written) == 1 && written == length &&
        BIO_flush(SSL_get_wbio(m_ssl)) == 1)
        return true;
    Fail("TLS write failed");
    return false;
}

ssize_t DataTls::Read(char* buffer, size_t length)
{
    ERR_clear_error();
    size_t got = 0;
    const int result = SSL_read_ex(m_ssl, buffer, length, &got);
    if (result == 1)
        return ssize_t(got);
    if (SSL_get_error(m_ssl, result) == SSL_ERROR_ZERO_RETURN)
        return 0;
    Fail("TLS read failed");
    return -1;
}

bool DataTls::HasBufferedInput() const
{
    return SSL_has_pending(m_ssl) == 1;
}

void DataTls::Shutdown(int waitMs)
{
    ERR_clear_error();
    const int shutdown = SSL_shutdown(m_ssl);
    BIO_flush(SSL_get_wbio(m_ssl));
    if (shutdown != 0)
        return;
    pollfd fd{m_fd, POLLIN, 0};
    if (::poll(&fd, 1, waitMs) > 0)
        SSL_shutdown(m_ssl);
    ERR_clear_error();
}

} // namespace ftpd

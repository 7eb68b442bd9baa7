#include "ControlTls.h"

#include "TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace ftpd {

ControlTls::ControlTls(const TlsContext& context, const QByteArray& sessionIdContext)
{
    ERR_clear_error();
    m_ssl = SSL_new(context.Native());
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    if (!m_ssl || !m_in || !m_out) {
        BIO_free(m_in);
        BIO_free(m_out);
        m_in = m_out = nullptr;
        Fail(QStringLiteral("cannot start TLS"));
        return;
    }
    // An empty memory buffer means "no data yet", not end of file.
    BIO_set_mem_eof_return(m_in, -1);
    SSL_set_bio(m_ssl, m_in, m_out);
    SSL_set_session_id_context(m_ssl, reinterpret_cast<const unsigned char*>(sessionIdContext.constData()),
                               unsigned(sessionIdContext.size()));
    SSL_set_accept_state(m_ssl);
}

ControlTls::~ControlTls()
{
    SSL_free(m_ssl); // frees both memory buffers with it
}

void ControlTls::Fail(const QString& what)
{
    m_state = State::Failed;
    const QString details = TlsErrorText();
    m_error = details.isEmpty() ? what : what + QStringLiteral(": ") + details;
}

void ControlTls::FeedNetwork(QByteArrayView bytes)
{
    if (m_state == State::Failed || m_state == State::Closed || bytes.isEmpty())
        return;
    BIO_write(m_in, bytes.data(), int(bytes.size()));
    Advance();
}

void ControlTls::Advance()
{
    ERR_clear_error();
    if (m_state == State::Handshaking) {
        const int result = SSL_do_handshake(m_ssl);
        if (result != 1) {
            const int error = SSL_get_error(m_ssl, result);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
                Fail(QStringLiteral("TLS handshake failed"));
            return;
        }
        m_state = State::Established;
    }
    char buffer[16 * 1024];
    while (m_state == State::Established) {
        size_t got = 0;
        const int result = SSL_read_ex(m_ssl, buffer, sizeof(buffer), &got);
        if (result == 1) {
            m_plaintext.append(buffer, qsizetype(got));
            continue;
        }
        const int error = SSL_get_error(m_ssl, result);
        if (error == SSL_ERROR_ZERO_RETURN)
            m_state = State::Closed;
        else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            Fail(QStringLiteral("TLS error on the control connection"));
        return;
    }
}

QByteArray ControlTls::TakePlaintext()
{
    QByteArray taken;
    taken.swap(m_plaintext);
    return taken;
}

void ControlTls::Write(QByteArrayView plaintext)
{
    if (m_state != State::Established || plaintext.isEmpty())
        return;
    ERR_clear_error();
    size_t written = 0;
    // Memory buffers never refuse a write, so one call takes it all.
    if (SSL_write_ex(m_ssl, plaintext.data(), size_t(plaintext.size()), &written) != 1)
        Fail(QStringLiteral("TLS error on the control connection"));
}

void ControlTls::Close()
{
    if (m_state == State::Established || m_state == State::Closed) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
    }
}

void ControlTls::IssueTicket()
{
    if (m_state == State::Established && SSL_version(m_ssl) >= TLS1_3_VERSION) {
        ERR_clear_error();
        SSL_new_session_ticket(m_ssl);
    }
}

QByteArray ControlTls::TakeNetworkOutput()
{
    QByteArray output;
    if (!m_out)
        return output;
    const size_t pending = BIO_ctrl_pending(m_out);
    if (pending == 0)
        return output;
    output.resize(qsizetype(pending));
    const int got = BIO_read(m_out, output.data(), int(pending));
    output.resize(got > 0 ? got : 0);
    return output;
}

} // namespace ftpd

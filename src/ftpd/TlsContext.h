#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

using SSL_CTX = struct ssl_ctx_st;

namespace ftpd {

// The server's TLS configuration: one SSL_CTX made from a certificate and its key, shared by every
// control and data connection, with the server-side session cache that lets data connections
// resume their control connection's session. Immutable once made; usable from any thread.
class TlsContext final
{
public:
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    enum class Problem
    {
        None,
        CertificateUnreadable,
        KeyUnreadable,
        // The key is encrypted: it would need a pass phrase, which is never asked for.
        KeyProtected,
        KeyMismatch,
        Expired,
        NotYetValid,
        NoContext
    };
    struct LoadError
    {
        Problem problem = Problem::None;
        // English, with the file and OpenSSL's reason.
        QString text;
        // The date concerned, for Expired and NotYetValid.
        QDateTime when;
    };

    // A context from PEM files (the certificate file may carry the chain after the certificate).
    // Null, with *error, when a file cannot be read, the key does not match the certificate, or
    // the certificate is expired or not valid yet. Never prompts for a key's pass phrase.
    static std::shared_ptr<const TlsContext> FromFiles(const QString& certFile, const QString& keyFile,
                                                       LoadError* error);

    SSL_CTX* Native() const { return m_ctx; }
    // SHA-256 of the certificate (DER), upper-case hex pairs joined by ':'.
    QString Fingerprint() const { return m_fingerprint; }
    QString Subject() const { return m_subject; }

private:
    explicit TlsContext(SSL_CTX* ctx) : m_ctx(ctx) {}

    SSL_CTX* m_ctx;
    QString m_fingerprint;
    QString m_subject;
};

// OpenSSL's queued error texts, oldest first, joined by "; " (and the queue emptied).
QString TlsErrorText();

} // namespace ftpd

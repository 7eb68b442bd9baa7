#include "TlsContext.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <ctime>

namespace ftpd {

namespace {

// Long enough for a control connection that stays open through slow transfers over a mobile
// network: a data connection must still be able to resume its session (OpenSSL's default is
// five minutes).
constexpr long SessionLifetimeSeconds = 24 * 3600;

// TLS 1.2: forward-secret key exchange with authenticated encryption only (the "intermediate"
// server profile); the client's order decides. TLS 1.3 keeps OpenSSL's suites, all of that kind.
constexpr const char* Tls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                     "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                     "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// OpenSSL's default would ask for a protected key's pass phrase on the terminal and wait there.
// This one gives none and notes that one was needed.
int RefusePassphrase(char*, int, int, void* asked)
{
    if (asked)
        *static_cast<bool*>(asked) = true;
    return -1;
}

QString FingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

QString SubjectOf(X509* certificate)
{
    BIO* out = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(out, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    QString subject = QString::fromUtf8(data, qsizetype(length));
    BIO_free(out);
    return subject;
}

QDateTime TimeOf(const ASN1_TIME* time)
{
    std::tm parts{};
    if (ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

bool Fail(TlsContext::LoadError* error, TlsContext::Problem problem, const QString& text,
          const QDateTime& when = {})
{
    *error = {problem, text, when};
    return false;
}

bool Readable(const QString& path, TlsContext::Problem problem, TlsContext::LoadError* error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Fail(error, problem, QStringLiteral("not found: ") + path);
    if (!info.isFile() || !info.isReadable())
        return Fail(error, problem, QStringLiteral("cannot be read: ") + path);
    return true;
}

} // namespace

QString TlsErrorText()
{
    QStringList texts;
    char buffer[256];
    while (const unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, buffer, sizeof(buffer));
        texts.append(QString::fromUtf8(buffer));
    }
    return texts.join(QStringLiteral("; "));
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

std::shared_ptr<const TlsContext> TlsContext::FromFiles(const QString& certFile, const QString& keyFile,
                                                        LoadError* error)
{
    if (!Readable(certFile, Problem::CertificateUnreadable, error) ||
        !Readable(keyFile, Problem::KeyUnreadable, error))
        return nullptr;
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        Fail(error, Problem::NoContext, QStringLiteral("cannot make a TLS context: ") + TlsErrorText());
        return nullptr;
    }
    std::shared_ptr<TlsContext> context(new TlsContext(ctx));
    SSL_CTX_set_default_passwd_cb(ctx, RefusePassphrase);
    // SECURITY: TLS 1.2 and 1.3 only; renegotiation (TLS 1.2) is refused, so a session's keys and
    // peer never change under us.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(ctx, SessionLifetimeSeconds);
    if (SSL_CTX_set_cipher_list(ctx, Tls12Ciphers) != 1) {
        Fail(error, Problem::NoContext, QStringLiteral("cannot set the TLS 1.2 ciphers: ") + TlsErrorText());
        return nullptr;
    }

    if (SSL_CTX_use_certificate_chain_file(ctx, QFile::encodeName(certFile).constData()) != 1) {
        Fail(error, Problem::CertificateUnreadable, certFile + QStringLiteral(": ") + TlsErrorText());
        return nullptr;
    }
    // OpenSSL checks the key against the certificate while loading it.
    bool passphraseAsked = false;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, &passphraseAsked);
    const bool keyLoaded =
        SSL_CTX_use_PrivateKey_file(ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!keyLoaded && passphraseAsked) {
        ERR_clear_error();
        Fail(error, Problem::KeyProtected, keyFile + QStringLiteral(" is protected by a pass phrase"));
        return nullptr;
    }
    if (!keyLoaded && ERR_GET_REASON(ERR_peek_last_error()) != X509_R_KEY_VALUES_MISMATCH) {
        Fail(error, Problem::KeyUnreadable, keyFile + QStringLiteral(": ") + TlsErrorText());
        return nullptr;
    }
    if (!keyLoaded || SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        Fail(error, Problem::KeyMismatch,
             QStringLiteral("the key in ") + keyFile + QStringLiteral(" does not match the certificate in ") +
                 certFile);
        return nullptr;
    }
    X509* certificate = SSL_CTX_get0_certificate(ctx);
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        const QDateTime when = TimeOf(X509_get0_notAfter(certificate));
        Fail(error, Problem::Expired, certFile + QStringLiteral(" expired on ") + when.toString(Qt::ISODate),
             when);
        return nullptr;
    }
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0) {
        const QDateTime when = TimeOf(X509_get0_notBefore(certificate));
        Fail(error, Problem::NotYetValid,
             certFile + QStringLiteral(" is valid only from ") + when.toString(Qt::ISODate), when);
        return nullptr;
    }
    context->m_fingerprint = FingerprintOf(certificate);
    context->m_subject = SubjectOf(certificate);
    return context;
}

} // namespace ftpd

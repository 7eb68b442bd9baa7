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

QString FingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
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

bool Readable(const QString& path, const char* what, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QString::fromLatin1(what) + QStringLiteral(" not found: ") + path;
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        *error = QString::fromLatin1(what) + QStringLiteral(" cannot be read: ") + path;
        return false;
    }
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
                                                        QString* error)
{
    if (!Readable(certFile, "certificate file", error) || !Readable(keyFile, "key file", error))
        return nullptr;
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        *error = QStringLiteral("cannot make a TLS context: ") + TlsErrorText();
        return nullptr;
    }
    std::shared_ptr<TlsContext> context(new TlsContext(ctx));
    // SECURITY: TLS 1.2 and 1.3 only; renegotiation (TLS 1.2) is refused, so a session's keys and
    // peer never change under us.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_timeout(ctx, SessionLifetimeSeconds);

    if (SSL_CTX_use_certificate_chain_file(ctx, QFile::encodeName(certFile).constData()) != 1) {
        *error = QStringLiteral("the certificate cannot be read from ") + certFile + QStringLiteral(": ") +
                 TlsErrorText();
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1) {
        *error = QStringLiteral("the key cannot be read from ") + keyFile + QStringLiteral(": ") + TlsErrorText();
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        ERR_clear_error();
        *error = QStringLiteral("the key in ") + keyFile + QStringLiteral(" does not match the certificate in ") +
                 certFile;
        return nullptr;
    }
    X509* certificate = SSL_CTX_get0_certificate(ctx);
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        *error = QStringLiteral("the certificate in ") + certFile + QStringLiteral(" expired on ") +
                 TimeOf(X509_get0_notAfter(certificate)).toString(Qt::ISODate);
        return nullptr;
    }
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0) {
        *error = QStringLiteral("the certificate in ") + certFile + QStringLiteral(" is valid only from ") +
                 TimeOf(X509_get0_notBefore(certificate)).toString(Qt::ISODate);
        return nullptr;
    }
    context->m_fingerprint = FingerprintOf(certificate);
    context->m_subject = SubjectOf(certificate);
    context->m_notAfter = TimeOf(X509_get0_notAfter(certificate));
    return context;
}

} // namespace ftpd

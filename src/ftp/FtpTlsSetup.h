#pragma once

#include "ftpd/TlsPolicy.h"

#include <QString>
#include <QStringList>

#include <memory>

struct GeneralSettings;
namespace ftpd {
class TlsContext;
}

// The FTP service's TLS from section "General": the policy FtpTls (0-3, 1 when missing) and the
// certificate FtpCertFile / FtpKeyFile. With both files empty, a self-signed certificate made for
// this machine in the program folder on the first start and reused afterwards.
class FtpTlsSetup final
{
public:
    static constexpr int CertificateValidDays = 3653; // ten years
    static constexpr const char* MadeCertificateName = "FtpCert.pem";
    static constexpr const char* MadeKeyName = "FtpKey.pem";

    struct Result
    {
        ftpd::TlsPolicy policy = ftpd::TlsPolicy::Offered;
        // Null when TLS is unavailable (policy 0, or no usable certificate).
        std::shared_ptr<const ftpd::TlsContext> context;
        // Log lines for the start: a certificate made, the fingerprint in use.
        QStringList lines;
        // The alert to raise when the configured certificate cannot be used; empty otherwise.
        QString alert;
    };

    // Takes the TLS keys of the settings and loads (or makes, in the program folder) the
    // certificate. Never throws.
    static Result Prepare(const GeneralSettings& settings, const QString& programFolder);
    // The certificate files in use: the configured pair, or the made pair's place.
    static void CertificateFiles(const QString& configuredCert, const QString& configuredKey,
                                 const QString& programFolder, QString* certFile, QString* keyFile);
};

#include "FtpTlsSetup.h"

#include "settings/SettingsTable.h"

#include "ftpd/SelfSignedCertificate.h"
#include "ftpd/TlsContext.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace {

QString Problem(const ftpd::TlsContext::LoadError& error, const QString& certFile, const QString& keyFile)
{
    using P = ftpd::TlsContext::Problem;
    const QString date = error.when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    switch (error.problem) {
    case P::CertificateUnreadable:
        return QStringLiteral("il certificato ") + certFile + QStringLiteral(" non si può leggere");
    case P::KeyUnreadable:
        return QStringLiteral("la chiave ") + keyFile + QStringLiteral(" non si può leggere");
    case P::KeyProtected:
        // No pass phrase setting: it would be a secret kept in clear text beside the key.
        return QStringLiteral("la chiave ") + keyFile +
               QStringLiteral(" è protetta da una passphrase: il server non può chiederla, "
                              "indicare la chiave senza passphrase");
    case P::KeyMismatch:
        return QStringLiteral("la chiave ") + keyFile + QStringLiteral(" non corrisponde al certificato ") +
               certFile;
    case P::Expired:
        return QStringLiteral("il certificato ") + certFile + QStringLiteral(" è scaduto il ") + date;
    case P::NotYetValid:
        return QStringLiteral("il certificato ") + certFile + QStringLiteral(" è valido solo dal ") + date;
    case P::NoContext:
    case P::None:
        break;
    }
    return QStringLiteral("errore TLS (") + error.text + u')';
}

} // namespace

void FtpTlsSetup::CertificateFiles(const QString& configuredCert, const QString& configuredKey,
                                   const QString& programFolder, QString* certFile, QString* keyFile)
{
    const bool made = configuredCert.isEmpty() && configuredKey.isEmpty();
    // A relative name is taken from the program folder, not from wherever the host was started.
    const QDir folder(programFolder);
    *certFile = folder.absoluteFilePath(made ? QLatin1String(MadeCertificateName) : configuredCert);
    *keyFile = folder.absoluteFilePath(made ? QLatin1String(MadeKeyName) : configuredKey);
}

FtpTlsSetup::Result FtpTlsSetup::Prepare(const GeneralSettings& settings, const QString& programFolder)
{
    Result result;
    const std::optional<int> configured = SettingsTable::TlsPolicy(settings.FtpTls);
    const int policy = configured.value_or(SettingsTable::DefaultTlsPolicy);
    if (!configured)
        result.lines.append(QStringLiteral("Valore di FtpTls non valido (") + settings.FtpTls +
                            QStringLiteral("): uso ") + QString::number(policy));
    result.policy = ftpd::TlsPolicy(policy);
    if (result.policy == ftpd::TlsPolicy::Off)
        return result;

    const QString& configuredCert = settings.FtpCertFile;
    const QString& configuredKey = settings.FtpKeyFile;
    const QString unavailable = QStringLiteral("Certificato TLS non utilizzabile: %1. FTPS non disponibile") +
                                (policy >= 2 ? QStringLiteral(", nessun accesso possibile (FtpTls=%2)")
                                             : QStringLiteral(" (FtpTls=%2)"));
    if (configuredCert.isEmpty() != configuredKey.isEmpty()) {
        result.alert =
            unavailable.arg(QStringLiteral("FtpCertFile e FtpKeyFile vanno indicati insieme")).arg(policy);
        return result;
    }
    QString certFile;
    QString keyFile;
    CertificateFiles(configuredCert, configuredKey, programFolder, &certFile, &keyFile);
    ftpd::TlsContext::LoadError error;
    if (configuredCert.isEmpty()) {
        // Our own pair: made when missing, made again when it can no longer be used (expired
        // after its ten years, or damaged); a configured pair is never replaced.
        const bool present = QFileInfo::exists(certFile) || QFileInfo::exists(keyFile);
        result.context = present ? ftpd::TlsContext::FromFiles(certFile, keyFile, &error) : nullptr;
        if (!result.context) {
            if (present)
                result.lines.append(QStringLiteral("Certificato TLS da rifare: ") +
                                    Problem(error, certFile, keyFile));
            QString failure;
            const QString hostName = QSysInfo::machineHostName();
            if (!ftpd::MakeSelfSignedCertificate(hostName.isEmpty() ? QStringLiteral("localhost") : hostName,
                                                 CertificateValidDays, certFile, keyFile, &failure)) {
                result.alert =
                    unavailable.arg(QStringLiteral("non si può creare (") + failure + u')').arg(policy);
                return result;
            }
            result.lines.append(QStringLiteral("Certificato TLS creato: ") + certFile);
            result.context = ftpd::TlsContext::FromFiles(certFile, keyFile, &error);
        }
    } else {
        result.context = ftpd::TlsContext::FromFiles(certFile, keyFile, &error);
    }
    if (!result.context) {
        result.alert = unavailable.arg(Problem(error, certFile, keyFile)).arg(policy);
        return result;
    }
    result.lines.append(QStringLiteral("Impronta SHA-256 del certificato TLS: ") +
                        result.context->Fingerprint());
    return result;
}

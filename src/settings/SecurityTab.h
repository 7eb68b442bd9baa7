#pragma once

#include <QWidget>

#include <functional>

struct GeneralSettings;
class QButtonGroup;
class QLineEdit;

// The settings window's "Sicurezza" page: the FTPS policy (key FtpTls) as four choices, the
// certificate and key files (FtpCertFile, FtpKeyFile) with browse buttons, the implicit FTPS port
// (FtpImplicitTlsPort, empty for none), and the fingerprint of the certificate the FTP service
// uses, read-only.
class SecurityTab final : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file; answers its path, or empty when cancelled.
    using BrowseFile = std::function<QString(const QString& title)>;

    SecurityTab(BrowseFile browse, QWidget* parent = nullptr);

    // Shows the four keys and the fingerprint in use.
    void Load(const GeneralSettings& settings, const QString& fingerprint);
    // Stores the four keys from the controls (texts trimmed); the caller writes them.
    void Save(GeneralSettings& settings) const;

private:
    void BrowseInto(QLineEdit* box, const QString& title);

    BrowseFile m_browse;
    QButtonGroup* m_policy;
    QLineEdit* m_txtFtpCertFile;
    QLineEdit* m_txtFtpKeyFile;
    QLineEdit* m_txtFtpImplicitTlsPort;
    QLineEdit* m_txtFtpFingerprint;
};

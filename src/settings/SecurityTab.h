#pragma once

#include <QWidget>

#include <functional>

class clsFileIni;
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

    // Shows the keys of section "General" of `settingsFile` and the fingerprint in use.
    void Load(const QString& settingsFile, const QString& fingerprint);
    // Writes the four keys into the file's current section (the caller has set "General").
    void Save(clsFileIni& ini) const;

private:
    void BrowseInto(QLineEdit* box, const QString& title);

    BrowseFile m_browse;
    QButtonGroup* m_policy;
    QLineEdit* m_txtFtpCertFile;
    QLineEdit* m_txtFtpKeyFile;
    QLineEdit* m_txtFtpImplicitTlsPort;
    QLineEdit* m_txtFtpFingerprint;
};

#include "settings/SecurityTab.h"

#include "settings/SettingsTable.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SecurityTab::SecurityTab(BrowseFile browse, QWidget* parent)
    : QWidget(parent), m_browse(std::move(browse)), m_policy(new QButtonGroup(this))
{
    auto* frame = new QGroupBox(QStringLiteral("Cifratura FTP (FTPS)"), this);
    frame->setObjectName(QStringLiteral("frmFtpTls"));
    auto* choices = new QVBoxLayout(frame);
    const QString captions[] = {
        QStringLiteral("Nessuna cifratura"),
        QStringLiteral("TLS disponibile, accetta anche palmari senza TLS"),
        QStringLiteral("TLS obbligatorio per l'accesso"),
        QStringLiteral("TLS obbligatorio per l'accesso e per i dati"),
    };
    for (int policy = 0; policy < 4; ++policy) {
        auto* choice = new QRadioButton(captions[policy], frame);
        choice->setObjectName(QStringLiteral("optFtpTls%1").arg(policy));
        m_policy->addButton(choice, policy);
        choices->addWidget(choice);
    }
    m_policy->button(SettingsTable::DefaultTlsPolicy)->setChecked(true);

    auto fileRow = [this](QLineEdit*& box, const char* name, const char* buttonName, const QString& title) {
        box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, box, title] { BrowseInto(box, title); });
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(button);
        return row;
    };
    auto* fields = new QFormLayout;
    fields->addRow(
        QStringLiteral("Certificato (PEM):"),
        fileRow(m_txtFtpCertFile, "txtFtpCertFile", "btnFtpCertFile", QStringLiteral("Certificato:")));
    fields->addRow(QStringLiteral("Chiave (PEM):"),
                   fileRow(m_txtFtpKeyFile, "txtFtpKeyFile", "btnFtpKeyFile", QStringLiteral("Chiave:")));
    m_txtFtpImplicitTlsPort = new QLineEdit(this);
    m_txtFtpImplicitTlsPort->setObjectName(QStringLiteral("txtFtpImplicitTlsPort"));
    m_txtFtpImplicitTlsPort->setValidator(new QIntValidator(0, 65535, m_txtFtpImplicitTlsPort));
    m_txtFtpImplicitTlsPort->setPlaceholderText(QStringLiteral("spento"));
    m_txtFtpImplicitTlsPort->setToolTip(QStringLiteral(
        "Porta per i palmari che usano \"FTPS implicito\" (di solito 990); vuota o 0: spento"));
    fields->addRow(QStringLiteral("Porta FTPS implicito:"), m_txtFtpImplicitTlsPort);
    m_txtFtpFingerprint = new QLineEdit(this);
    m_txtFtpFingerprint->setObjectName(QStringLiteral("txtFtpFingerprint"));
    // Read-only but selectable: the operator copies it to the devices that pin it.
    m_txtFtpFingerprint->setReadOnly(true);
    m_txtFtpFingerprint->setPlaceholderText(QStringLiteral("nessun certificato in uso"));
    fields->addRow(QStringLiteral("Impronta SHA-256:"), m_txtFtpFingerprint);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(fields);
    layout->addStretch();
}

void SecurityTab::BrowseInto(QLineEdit* box, const QString& title)
{
    const QString chosen = m_browse(title);
    if (!chosen.isEmpty())
        box->setText(chosen);
}

void SecurityTab::Load(const GeneralSettings& settings, const QString& fingerprint)
{
    // A value the FTP service would not take shows as the default it uses instead.
    m_policy->button(SettingsTable::TlsPolicy(settings.FtpTls).value_or(SettingsTable::DefaultTlsPolicy))
        ->setChecked(true);
    m_txtFtpCertFile->setText(settings.FtpCertFile);
    m_txtFtpKeyFile->setText(settings.FtpKeyFile);
    m_txtFtpImplicitTlsPort->setText(settings.FtpImplicitTlsPort);
    m_txtFtpFingerprint->setText(fingerprint);
}

void SecurityTab::Save(GeneralSettings& settings) const
{
    settings.FtpTls = QString::number(m_policy->checkedId());
    settings.FtpCertFile = m_txtFtpCertFile->text().trimmed();
    settings.FtpKeyFile = m_txtFtpKeyFile->text().trimmed();
    settings.FtpImplicitTlsPort = m_txtFtpImplicitTlsPort->text().trimmed();
}

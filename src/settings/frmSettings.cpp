#include "settings/frmSettings.h"

#include "agents/AgentCode.h"
#include "agents/MailboxFolders.h"
#include "host/Guarded.h"
#include "host/HostContext.h"
#include "settings/DatabaseSwitch.h"
#include "settings/SecurityTab.h"
#include "settings/SettingsChecks.h"
#include "settings/SettingsTable.h"
#include "util/RunAtStartup.h"
#include "util/VbNumber.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Velmaris");

template <typename W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* BrowseButton(QWidget* parent, const char* name)
{
    auto* button = Named(new QPushButton(QStringLiteral("..."), parent), name);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    return button;
}

QString DefaultBrowse(QWidget* owner, const QString& title, bool files)
{
    return files ? QFileDialog::getOpenFileName(owner, title)
                 : QFileDialog::getExistingDirectory(owner, title);
}

void DefaultNotify(QWidget* owner, const QString& message)
{
    QMessageBox::warning(owner, kTitle, message);
}

} // namespace

frmSettings::frmSettings(HostContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_browse(&DefaultBrowse), m_notify(&DefaultNotify)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(kTitle + QStringLiteral(" - Settings"));

    auto* tabs = Named(new QTabWidget(this), "sstSettings");
    BuildGeneralTab(tabs);
    BuildMessagesTab(tabs);
    BuildFtpClientTab(tabs);
    m_security = new SecurityTab([this](const QString& title) { return m_browse(this, title, true); }, tabs);
    tabs->addTab(m_security, QStringLiteral("Sicurezza"));

    auto* save = Named(new QPushButton(QStringLiteral("&Salva"), this), "cmdSaveSettings");
    auto* cancel = Named(new QPushButton(QStringLiteral("&Cancella"), this), "cmdCancelSettings");
    connect(save, &QPushButton::clicked, this, &frmSettings::cmdSaveSettings_Click);
    connect(cancel, &QPushButton::clicked, this, &frmSettings::cmdCancelSettings_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    resize(520, sizeHint().height());

    for (QLineEdit* box : {m_txtFtpPort, m_txtUsersPath, m_txtDBPath})
        box->installEventFilter(this);
    // No default button: Enter in a box would otherwise press the first button of the window,
    // a browse button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

void frmSettings::BuildGeneralTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    auto* frame = Named(new QGroupBox(QStringLiteral("Setup Generale"), page), "frmSetup");
    auto check = [frame](const char* name, const QString& caption) {
        return Named(new QCheckBox(caption, frame), name);
    };
    m_chkStartup = check("chkStartup", QStringLiteral("Avvia con Windows"));
    m_chkMinimized = check("chkMinimized", QStringLiteral("Avvia Minimizzato"));
    m_chkSound = check("chkSound", QStringLiteral("Esegui Suono"));
    m_chkFileLog = check("chkFileLog", QStringLiteral("Crea File Log"));
    m_chkRunFile = check("chkRunFile", QStringLiteral("Esegui..."));
    m_chkInBox = check("chkInBox", QStringLiteral("Check InBox"));
    m_chkLckUser = check("chkLckUser", QStringLiteral("Lock User"));
    m_chkSendFlags = check("chkSendFlags", QStringLiteral("Invia Flags"));
    m_chkExpSinc = check("chkExpSinc", QStringLiteral("Export Sinc"));
    m_chkBoxAge = check("chkBoxAge", QStringLiteral("Crea Box Agenti"));
    m_txtRunFilePath = Named(new QLineEdit(frame), "txtRunFilePath");
    auto* btnRunFilePath = BrowseButton(frame, "btnRunFilePath");
    connect(btnRunFilePath, &QPushButton::clicked, this, &frmSettings::btnRunFilePath_Click);

    auto* checks = new QGridLayout(frame);
    checks->addWidget(m_chkStartup, 0, 0);
    checks->addWidget(m_chkMinimized, 1, 0);
    checks->addWidget(m_chkSound, 2, 0);
    checks->addWidget(m_chkFileLog, 3, 0);
    checks->addWidget(m_chkInBox, 0, 1);
    checks->addWidget(m_chkLckUser, 1, 1);
    checks->addWidget(m_chkSendFlags, 2, 1);
    checks->addWidget(m_chkExpSinc, 3, 1);
    auto* runFile = new QHBoxLayout;
    runFile->addWidget(m_chkRunFile);
    runFile->addWidget(m_txtRunFilePath, 1);
    runFile->addWidget(btnRunFilePath);
    checks->addLayout(runFile, 4, 0, 1, 2);

    auto* fields = new QFormLayout;
    auto box = [page](const char* name) { return Named(new QLineEdit(page), name); };
    auto withButton = [this, page](QLineEdit* edit, const char* name, void (frmSettings::*slot)()) {
        auto* row = new QHBoxLayout;
        auto* button = BrowseButton(page, name);
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    m_txtFtpPort = box("txtFtpPort");
    m_txtFtpMinDataPort = box("txtFtpMinDataPort");
    m_txtFtpMaxDataPort = box("txtFtpMaxDataPort");
    m_txtLanIP = box("txtLanIP");
    m_txtWanIP = box("txtWanIP");
    m_txtUsersPath = box("txtUsersPath");
    m_txtDBPath = box("txtDBPath");
    fields->addRow(QStringLiteral("FTP Port:"), m_txtFtpPort);
    fields->addRow(QStringLiteral("FTP Data Min:"), m_txtFtpMinDataPort);
    fields->addRow(QStringLiteral("FTP Data Max:"), m_txtFtpMaxDataPort);
    fields->addRow(QStringLiteral("LAN IP:"), m_txtLanIP);
    fields->addRow(QStringLiteral("WAN IP:"), m_txtWanIP);
    fields->addRow(QStringLiteral("Users Path:"),
                   withButton(m_txtUsersPath, "btnUsersPath", &frmSettings::btnUsersPath_Click));
    fields->addRow(QStringLiteral("DB Path:"),
                   withButton(m_txtDBPath, "btnDBPath", &frmSettings::btnDBPath_Click));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    layout->addLayout(fields);
    layout->addWidget(m_chkBoxAge);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("Generale"));
}

void frmSettings::BuildMessagesTab(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    auto* frame = Named(new QGroupBox(QStringLiteral("Setup Messaggi"), page), "frmMessaggi");
    m_txtAdd = Named(new QLineEdit(frame), "txtAdd");
    auto* add = Named(new QPushButton(QStringLiteral("&Aggiungi"), frame), "cmdAdd");
    auto* remove = Named(new QPushButton(QStringLiteral("&Rimuovi"), frame), "cmdRemove");
    m_lstAdd = Named(new QListWidget(frame), "lstAdd");
    connect(add, &QPushButton::clicked, this, &frmSettings::cmdAdd_Click);
    connect(remove, &QPushButton::clicked, this, &frmSettings::cmdRemove_Click);

    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_txtAdd, 0, 0);
    grid->addWidget(add, 0, 1);
    grid->addWidget(m_lstAdd, 1, 0);
    auto* side = new QVBoxLayout;
    side->addWidget(remove);
    side->addStretch();
    grid->addLayout(side, 1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(frame);
    tabs->addTab(page, QStringLiteral("Messaggi"));
}

void frmSettings::BuildFtpClientTab(QTabWidget* tabs)
{
    // These controls have no behaviour and no stored values yet: shown, but not usable.
    auto* page = new QWidget(tabs);
    auto* layout = new QFormLayout(page);
    layout->addRow(Named(new QCheckBox(QStringLiteral("Abilita"), page), "chkFtpClient"));
    layout->addRow(QStringLiteral("Host:"), Named(new QLineEdit(page), "txtFtpHost"));
    layout->addRow(QStringLiteral("User:"), Named(new QLineEdit(page), "txtFtpUser"));
    auto* password = Named(new QLineEdit(page), "txtFtpPassword");
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Password:"), password);
    layout->addRow(QStringLiteral("Directory:"), Named(new QLineEdit(page), "txtFtpDir"));
    page->setEnabled(false);
    tabs->addTab(page, QStringLiteral("FTP Client"));
}

std::vector<std::pair<QCheckBox*, int GeneralSettings::*>> frmSettings::FlagControls() const
{
    return {{m_chkStartup, &GeneralSettings::Startup},      {m_chkMinimized, &GeneralSettings::Minimized},
            {m_chkSound, &GeneralSettings::Sound},          {m_chkFileLog, &GeneralSettings::FileLog},
            {m_chkRunFile, &GeneralSettings::RunFile},      {m_chkInBox, &GeneralSettings::CheckInBox},
            {m_chkLckUser, &GeneralSettings::CheckLckUser}, {m_chkSendFlags, &GeneralSettings::SendFlags},
            {m_chkExpSinc, &GeneralSettings::ExpSinc}};
}

std::vector<std::pair<QLineEdit*, QString GeneralSettings::*>> frmSettings::TextControls() const
{
    return {{m_txtRunFilePath, &GeneralSettings::RunFilePath},
            {m_txtFtpPort, &GeneralSettings::FtpPort},
            {m_txtFtpMinDataPort, &GeneralSettings::FtpMinDataPort},
            {m_txtFtpMaxDataPort, &GeneralSettings::FtpMaxDataPort},
            {m_txtLanIP, &GeneralSettings::LanIP},
            {m_txtWanIP, &GeneralSettings::WanIP},
            {m_txtUsersPath, &GeneralSettings::UsersPath},
            {m_txtDBPath, &GeneralSettings::DBPath}};
}

void frmSettings::Form_Load()
{
    const HostState& state = m_context.state();
    setWindowTitle(kTitle + QStringLiteral(" - Settings"));
    for (const auto& [box, field] : FlagControls())
        box->setChecked(state.*field != 0);
    // Only 1 registers the program at logon: any other value shows as clear, so a Save that did
    // not touch the box cannot start registering it.
    m_chkStartup->setChecked(state.Startup == 1);
    for (const auto& [box, field] : TextControls())
        box->setText(state.*field);
    m_chkBoxAge->setChecked(false);
    // The FTP service reads these keys at each start: show what the file holds now.
    GeneralSettings current(state);
    SettingsTable::Load(m_context.settingsFilePath(), current, SettingsTable::ReadAt::FtpStart);
    m_security->Load(current, state.FtpTlsFingerprint);

    m_lstAdd->clear();
    m_lstAdd->addItems(m_context.messageRecipients());
    m_lstAdd->setCurrentRow(m_lstAdd->count() - 1);
    m_txtAdd->clear();
}

bool frmSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return QDialog::eventFilter(watched, event);
    // Only focus moving between controls counts, not the window losing or regaining the front.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QDialog::eventFilter(watched, event);
    const bool arriving = event->type() == QEvent::FocusIn;
    RunGuarded(m_context, "frmSettings focus", [&] {
        if (watched == m_txtFtpPort) {
            if (arriving)
                m_savedFtpPort = LeadingInteger(m_txtFtpPort->text());
            else
                m_txtFtpPort->setText(SettingsChecks::FtpPort(m_txtFtpPort->text(), m_savedFtpPort));
        } else if (watched == m_txtUsersPath) {
            if (arriving)
                m_savedUsersPath = m_txtUsersPath->text();
            else
                m_txtUsersPath->setText(SettingsChecks::UsersPath(m_txtUsersPath->text(), m_savedUsersPath));
        } else if (watched == m_txtDBPath) {
            if (arriving)
                m_savedDBPath = m_txtDBPath->text();
            else
                m_txtDBPath->setText(SettingsChecks::DBPath(m_txtDBPath->text(), m_savedDBPath));
        }
    });
    return QDialog::eventFilter(watched, event);
}

void frmSettings::btnRunFilePath_Click()
{
    RunGuarded(m_context, "btnRunFilePath_Click", [&] {
        const QString chosen = m_browse(this, QStringLiteral("File:"), true);
        if (!chosen.isEmpty())
            m_txtRunFilePath->setText(chosen);
    });
}

void frmSettings::btnUsersPath_Click()
{
    RunGuarded(m_context, "btnUsersPath_Click", [&] {
        const QString chosen = m_browse(this, QStringLiteral("Path:"), false);
        if (SettingsChecks::EnsureFolder(chosen))
            m_txtUsersPath->setText(chosen);
    });
}

void frmSettings::btnDBPath_Click()
{
    RunGuarded(m_context, "btnDBPath_Click", [&] {
        const QString chosen = m_browse(this, QStringLiteral("Path:"), false);
        if (SettingsChecks::HoldsAgentsDatabase(chosen))
            m_txtDBPath->setText(chosen);
    });
}

void frmSettings::cmdAdd_Click()
{
    if (m_txtAdd->text().isEmpty())
        return;
    m_lstAdd->addItem(m_txtAdd->text());
    m_lstAdd->setCurrentRow(m_lstAdd->count() - 1);
    m_txtAdd->clear();
}

void frmSettings::cmdRemove_Click()
{
    const int row = m_lstAdd->currentRow();
    if (row >= 0 && m_lstAdd->currentItem() && m_lstAdd->currentItem()->isSelected())
        delete m_lstAdd->takeItem(row);
    m_lstAdd->setCurrentRow(m_lstAdd->count() - 1);
}

void frmSettings::SaveSettings()
{
    HostState& state = m_context.state();
    // A data-port range upside down means no range at all.
    if (LeadingNumber(m_txtFtpMaxDataPort->text()) < LeadingNumber(m_txtFtpMinDataPort->text())) {
        m_txtFtpMinDataPort->setText(QStringLiteral("0"));
        m_txtFtpMaxDataPort->setText(QStringLiteral("0"));
    }
    for (const auto& [box, field] : FlagControls())
        state.*field = box->isChecked() ? 1 : 0;
    for (const auto& [box, field] : TextControls())
        state.*field = box->text().trimmed();
    m_security->Save(state);
    SettingsTable::Save(m_context.settingsFilePath(), state);

    QStringList& recipients = m_context.messageRecipients();
    recipients.clear();
    for (int i = 0; i < m_lstAdd->count() && !m_lstAdd->item(i)->text().isEmpty(); ++i)
        recipients.append(m_lstAdd->item(i)->text());
    SettingsTable::SaveRecipients(m_context.settingsFilePath(), recipients);
}

void frmSettings::CreateAgentBoxes()
{
    const MailboxFolders boxes(m_context.state().UsersPath, [this](const QString& line) {
        m_context.LogLine(QStringLiteral("Crea Box Agenti: ") + line);
    });
    for (const QString& code : m_context.agents().AgentCodes()) {
        // The code names a folder under UsersPath: one that could lead elsewhere is passed over.
        const QString problem = code.isEmpty() ? QStringLiteral("codice vuoto") : AgentCodeProblem(code);
        if (!problem.isEmpty()) {
            m_context.LogLine(
                QStringLiteral("Crea Box Agenti: agente \"%1\" saltato: %2").arg(code, problem));
            continue;
        }
        // The folder named "ftp" is no agent's mailbox: it gets no inbox, outbox or temp.
        boxes.Create(code, code != u"ftp");
    }
}

void frmSettings::cmdSaveSettings_Click()
{
    // Saved by its access key, the box being edited has not lost the focus yet: its check runs first.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    const QString databaseInUse = m_context.state().DBPath;
    RunGuarded(m_context, "cmdSaveSettings_Click", [&] { SaveSettings(); });
    RunGuarded(m_context, "cmdSaveSettings_Click", [&] {
        if (!m_rebindAgents)
            return;
        const QString refusal = SwitchAgentsDatabase(m_context, databaseInUse, m_rebindAgents);
        if (!refusal.isEmpty()) {
            m_txtDBPath->setText(databaseInUse);
            m_notify(this, refusal);
        }
    });
    RunGuarded(m_context, "cmdSaveSettings_Click", [&] {
        if (m_restartFtp)
            m_restartFtp();
    });
    RunGuarded(m_context, "cmdSaveSettings_Click", [&] {
        SetRunAtStartup(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                        QCoreApplication::applicationDirPath(), m_context.state().Startup == 1);
    });
    if (m_chkBoxAge->isChecked())
        RunGuarded(m_context, "cmdSaveSettings_Click", [&] { CreateAgentBoxes(); });
    accept();
}

void frmSettings::cmdCancelSettings_Click()
{
    reject();
}

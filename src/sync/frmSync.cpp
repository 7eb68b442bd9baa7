#include "sync/frmSync.h"

#include "host/Guarded.h"
#include "host/HostContext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Velmaris");

void DefaultInform(QWidget* owner, const QString& title, const QString& text)
{
    QMessageBox::information(owner, title, text, QMessageBox::Ok);
}

} // namespace

frmSync::frmSync(HostContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), m_context(context), m_sync(context), m_inform(&DefaultInform)
{
    setObjectName(QStringLiteral("frmSync"));
    setWindowTitle(kTitle + QStringLiteral(" - Sincronizza"));

    auto* frameCon = new QGroupBox(QStringLiteral("Connessione"), this);
    frameCon->setObjectName(QStringLiteral("FrameCon"));
    m_agente = new QLabel(frameCon);
    m_agente->setObjectName(QStringLiteral("Agente"));
    m_agente->setMinimumWidth(260);
    (new QVBoxLayout(frameCon))->addWidget(m_agente);

    auto* frameTra = new QGroupBox(QStringLiteral("Trasmissione"), this);
    frameTra->setObjectName(QStringLiteral("FrameTra"));
    auto* traGrid = new QGridLayout(frameTra);
    const SyncItem left[] = {SyncItem::AGENTI,  SyncItem::CLIENTI,  SyncItem::DESTIN,
                             SyncItem::PARTITE, SyncItem::ARTICOLI, SyncItem::LOTTI};
    const SyncItem right[] = {SyncItem::LISTINI, SyncItem::SCONTI,   SyncItem::GIACENZE,
                              SyncItem::TABELLE, SyncItem::DATABASE, SyncItem::IMMAGINI};
    for (int row = 0; row < 6; ++row) {
        AddItemRow(frameTra, traGrid, left[row], row, 0);
        AddItemRow(frameTra, traGrid, right[row], row, 2);
    }

    auto* frameRic = new QGroupBox(QStringLiteral("Ricezione"), this);
    frameRic->setObjectName(QStringLiteral("FrameRic"));
    auto* ricGrid = new QGridLayout(frameRic);
    int row = 0;
    for (SyncItem item : kReceivedItems)
        AddItemRow(frameRic, ricGrid, item, row++, 0);

    auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    m_chkBak = named(new QCheckBox(QStringLiteral("Backup"), this), "ChkBak");
    m_chkDb = named(new QCheckBox(QStringLiteral("Database"), this), "ChkDb");
    m_chkImg = named(new QCheckBox(QStringLiteral("Immagini"), this), "ChkImg");
    m_connetti = named(new QPushButton(QStringLiteral("&Connetti"), this), "Connetti");
    m_trasferisci = named(new QPushButton(QStringLiteral("&Trasferisci"), this), "Trasferisci");
    m_esci = named(new QPushButton(QStringLiteral("&Esci"), this), "Esci");
    // Only the operator's clicks run the rules, so clearing a box from a rule starts no chain.
    connect(m_chkBak, &QCheckBox::clicked, this, &frmSync::ChkBak_Click);
    connect(m_chkDb, &QCheckBox::clicked, this, &frmSync::ChkDb_Click);
    connect(m_chkImg, &QCheckBox::clicked, this, &frmSync::ChkImg_Click);
    connect(m_connetti, &QPushButton::clicked, this, &frmSync::Connetti_Click);
    connect(m_trasferisci, &QPushButton::clicked, this, &frmSync::Trasferisci_Click);
    connect(m_esci, &QPushButton::clicked, this, &frmSync::Esci_Click);

    auto* options = new QHBoxLayout;
    options->addWidget(m_chkBak);
    options->addWidget(m_chkDb);
    options->addWidget(m_chkImg);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_connetti);
    buttons->addWidget(m_trasferisci);
    buttons->addStretch();
    buttons->addWidget(m_esci);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frameCon);
    layout->addWidget(frameTra);
    layout->addWidget(frameRic);
    layout->addLayout(options);
    layout->addLayout(buttons);

    Form_Load();
}

void frmSync::AddItemRow(QGroupBox* frame, QGridLayout* grid, SyncItem item, int row, int column)
{
    const SyncItemInfo& info = InfoOf(item);
    auto* name = new QLabel(QString::fromLatin1(info.caption), frame);
    name->setObjectName(QString::fromLatin1(info.name));
    auto* status = new QLabel(frame);
    status->setObjectName(StatusLabelName(item));
    status->setMinimumWidth(48);
    status->setAlignment(Qt::AlignCenter);
    // A dark ground keeps the bright status colours (yellow, green) readable.
    status->setAutoFillBackground(true);
    QPalette palette = status->palette();
    palette.setColor(QPalette::Window, QColor(32, 32, 32));
    status->setPalette(palette);
    grid->addWidget(name, row, column);
    grid->addWidget(status, row, column + 1);
    m_status[static_cast<std::size_t>(item)] = status;
}

void frmSync::Form_Load()
{
    m_sync.Disconnect();
    setWindowTitle(kTitle + QStringLiteral(" - Sincronizza"));
    m_agente->clear();
    ClearSendStatus();
    ClearReceiveStatus();
    m_chkBak->setChecked(false);
    ChkBak_Click();
    m_connetti->setEnabled(true);
    m_trasferisci->setEnabled(false);
}

void frmSync::ChkBak_Click()
{
    m_chkDb->setChecked(false);
    m_chkImg->setChecked(false);
}

void frmSync::ChkDb_Click()
{
    m_chkBak->setChecked(false);
}

void frmSync::ChkImg_Click()
{
    m_chkBak->setChecked(false);
}

void frmSync::ShowStatus(SyncItem item, SyncStatus status)
{
    QLabel* label = StatusLabel(item);
    const SyncStatusLook look = LookOf(status);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(look.red, look.green, look.blue));
    label->setPalette(palette);
    label->setText(look.word);
    // Progress shows while the transfer runs.
    label->repaint();
}

void frmSync::ClearSendStatus()
{
    // The sent items come first in kSyncItems, the received ones after them.
    for (const SyncItemInfo& info : kSyncItems) {
        if (info.item < kReceivedItems.front())
            ShowStatus(info.item, SyncStatus::Blank);
    }
}

void frmSync::ClearReceiveStatus()
{
    for (SyncItem item : kReceivedItems)
        ShowStatus(item, SyncStatus::Blank);
}

void frmSync::Connetti_Click()
{
    RunGuarded(m_context, "Connetti_Click", [&] {
        ClearSendStatus();
        ClearReceiveStatus();
        switch (m_sync.Connect()) {
        case ManualSync::ConnectResult::NoDevice:
            m_inform(this, kTitle, QStringLiteral("Nessun Agente Connesso!"));
            return;
        case ManualSync::ConnectResult::UnknownAgent:
            m_inform(this, kTitle, QStringLiteral("Codice Agente Dispositivo Errato!"));
            return;
        case ManualSync::ConnectResult::Connected:
            break;
        }
        if (m_agentSelected)
            m_agentSelected(m_sync.AgentCode());
        m_agente->setText(m_sync.AgentCode() + QStringLiteral(" - ") + m_sync.AgentName());
        m_connetti->setEnabled(false);
        m_trasferisci->setEnabled(true);
    });
}

void frmSync::Trasferisci_Click()
{
    RunGuarded(m_context, "Trasferisci_Click", [&] {
        // Pending events run during the copies and the external program: no second start meanwhile.
        m_trasferisci->setEnabled(false);
        const ManualSync::Options options{m_chkBak->isChecked(), m_chkDb->isChecked(), m_chkImg->isChecked()};
        m_sync.Transfer(
            options, [this](SyncItem item, SyncStatus status) { ShowStatus(item, status); },
            [this] {
                m_connetti->setEnabled(true);
                m_trasferisci->setEnabled(false);
            });
    });
}

void frmSync::Esci_Click()
{
    close();
}

void frmSync::closeEvent(QCloseEvent* event)
{
    // A transfer under way finishes first; the window can be closed once it has.
    if (m_sync.IsTransferring()) {
        event->ignore();
        return;
    }
    m_sync.Disconnect();
    QWidget::closeEvent(event);
}

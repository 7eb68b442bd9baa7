#include "flags/frmFlags.h"

#include "flags/FlagTable.h"
#include "flags/FlagsText.h"
#include "util/Guard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmFlags::frmFlags(const QString& cellText, SaveTarget save, const QString& applicationTitle, QWidget* parent)
    : QDialog(parent), m_save(std::move(save)), m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("frmFlags"));
    setModal(true);
    setWindowTitle(applicationTitle + QStringLiteral(" - Flags"));

    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    for (int group = 1; group <= FlagTable::GroupCount; ++group) {
        auto* box = new QGroupBox(FlagTable::GroupCaption(group), this);
        box->setObjectName(FlagTable::GroupName(group));
        auto* grid = new QGridLayout(box);
        const int first = FlagTable::FirstPosition(group);
        for (int position = first; position <= FlagTable::LastPosition(group); ++position) {
            const FlagEntry& entry = FlagTable::Entries()[static_cast<std::size_t>(position - 1)];
            auto* check = new QCheckBox(entry.Caption, box);
            check->setObjectName(entry.Name);
            check->setToolTip(entry.Description);
            grid->addWidget(check, (position - first) / FlagTable::ColumnCount,
                            (position - first) % FlagTable::ColumnCount);
            m_boxes.push_back(check);
        }
        (group <= 4 ? left : right)->addWidget(box);
    }
    right->addStretch(1);

    auto* groups = new QHBoxLayout;
    groups->addLayout(left);
    groups->addLayout(right);

    m_error->setObjectName(QStringLiteral("lblSaveError"));
    m_error->setWordWrap(true);
    m_error->hide();

    auto* cancel = new QPushButton(QStringLiteral("&Cancella"), this);
    cancel->setObjectName(QStringLiteral("cmdCancelSettings"));
    auto* saveButton = new QPushButton(QStringLiteral("&Salva"), this);
    saveButton->setObjectName(QStringLiteral("cmdSaveSettings"));
    connect(cancel, &QPushButton::clicked, this, &frmFlags::cmdCancelSettings_Click);
    connect(saveButton, &QPushButton::clicked, this, &frmFlags::cmdSaveSettings_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_error, 1);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    Form_Load(cellText);
}

void frmFlags::Form_Load(const QString& cellText)
{
    const FlagsText::Flags flags = FlagsText::Read(cellText);
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(flags[i]);
}

QCheckBox* frmFlags::Box(int position) const
{
    if (position < 1 || position > static_cast<int>(m_boxes.size()))
        return nullptr;
    return m_boxes[static_cast<std::size_t>(position - 1)];
}

QString frmFlags::FlagsText() const
{
    FlagsText::Flags flags;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        flags[i] = m_boxes[i]->checkState() != Qt::Unchecked;
    return FlagsText::Build(flags);
}

void frmFlags::cmdSaveSettings_Click()
{
    QString problem;
    try {
        problem = m_save ? m_save(FlagsText()) : QString();
    } catch (...) {
        problem = FailureReason(std::current_exception());
        if (problem.isEmpty())
            problem = QStringLiteral("Errore sconosciuto");
    }
    if (!problem.isEmpty()) {
        // The window stays open so the ticks are not lost.
        m_error->setText(QStringLiteral("Impossibile salvare i flags: %1").arg(problem));
        m_error->show();
        return;
    }
    accept();
}

void frmFlags::cmdCancelSettings_Click()
{
    reject();
}

#include "agents/AgentsNavigationBar.h"

#include "agents/AgentsTableModel.h"
#include "agents/DBGrid1.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QToolButton>

AgentsNavigationBar::AgentsNavigationBar(DBGrid1* grid, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_position(new QLabel(this))
{
    setObjectName(QStringLiteral("Data1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // action is a member of DBGrid1; what it returns is not used.
    const auto addButton = [this, layout](const char* name, const QString& text, const QString& tip,
                                          auto action) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setToolTip(tip);
        connect(button, &QToolButton::clicked, m_grid, [grid = m_grid, action] { (grid->*action)(); });
        layout->addWidget(button);
    };
    addButton("cmdFirst", QStringLiteral("|<"), QStringLiteral("Primo"), &DBGrid1::MoveFirst);
    addButton("cmdPrevious", QStringLiteral("<"), QStringLiteral("Precedente"), &DBGrid1::MovePrevious);
    m_position->setObjectName(QStringLiteral("lblPosition"));
    m_position->setAlignment(Qt::AlignCenter);
    m_position->setMinimumWidth(80);
    layout->addWidget(m_position, 1);
    addButton("cmdNext", QStringLiteral(">"), QStringLiteral("Successivo"), &DBGrid1::MoveNext);
    addButton("cmdLast", QStringLiteral(">|"), QStringLiteral("Ultimo"), &DBGrid1::MoveLast);
    addButton("cmdAdd", QStringLiteral("+"), QStringLiteral("Nuovo agente"), &DBGrid1::AddNew);
    addButton("cmdDelete", QStringLiteral("-"), QStringLiteral("Elimina agente"), &DBGrid1::DeleteCurrent);

    connect(m_grid, &DBGrid1::positionChanged, this, &AgentsNavigationBar::UpdatePosition);
    UpdatePosition();
}

void AgentsNavigationBar::UpdatePosition()
{
    AgentsTableModel* model = m_grid->AgentsModel();
    const int rows = model ? model->rowCount() : 0;
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() + 1 : 0;
    m_position->setText(QStringLiteral("%1 / %2").arg(row).arg(rows));
}

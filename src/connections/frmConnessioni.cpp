#include "connections/frmConnessioni.h"

#include "connections/ConnectionsModel.h"
#include "connections/ProgressDelegate.h"
#include "ftp/ConnectionsMonitor.h"
#include "hostgui/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr const char* PlacementGroup = "Connessioni";

} // namespace

frmConnessioni::frmConnessioni(ConnectionsMonitor& monitor, QWidget* parent)
    : QWidget(parent, Qt::Window), m_monitor(monitor), m_model(new ConnectionsModel(monitor, this)),
      m_grid(new QTableView(this)), m_cmdDisconnetti(new QPushButton(QStringLiteral("Disconnetti"), this))
{
    setObjectName(QStringLiteral("frmConnessioni"));
    setWindowTitle(QStringLiteral("Velmaris - Connessioni"));
    resize(900, 300);

    m_grid->setObjectName(QStringLiteral("grdConnessioni"));
    m_grid->setModel(m_model);
    m_grid->setItemDelegateForColumn(ConnectionsModel::Progress, new ProgressDelegate(m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(ConnectionsModel::Agent, 80);
    m_grid->setColumnWidth(ConnectionsModel::Address, 110);
    m_grid->setColumnWidth(ConnectionsModel::Since, 140);
    m_grid->setColumnWidth(ConnectionsModel::Activity, 170);
    m_grid->setColumnWidth(ConnectionsModel::Progress, 180);
    m_grid->setColumnWidth(ConnectionsModel::Rate, 90);

    m_cmdDisconnetti->setObjectName(QStringLiteral("cmdDisconnetti"));
    m_cmdDisconnetti->setEnabled(false);
    connect(m_cmdDisconnetti, &QPushButton::clicked, this, &frmConnessioni::cmdDisconnetti_Click);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmConnessioni::UpdateButton);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmConnessioni::UpdateButton);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdDisconnetti);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
}

frmConnessioni::~frmConnessioni()
{
    if (isVisible())
        WindowPlacement::SaveWindow(*this, PlacementGroup);
}

void frmConnessioni::cmdDisconnetti_Click()
{
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    m_monitor.DisconnectByOperator(rows.first().data(ConnectionsModel::IdRole).toULongLong());
    m_model->Refresh();
}

void frmConnessioni::UpdateButton()
{
    m_cmdDisconnetti->setEnabled(m_grid->selectionModel()->hasSelection());
}

void frmConnessioni::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        WindowPlacement::RestoreWindow(*this, PlacementGroup);
    }
    QWidget::showEvent(event);
    m_model->SetRefreshing(true);
}

void frmConnessioni::hideEvent(QHideEvent* event)
{
    m_model->SetRefreshing(false);
    WindowPlacement::SaveWindow(*this, PlacementGroup);
    QWidget::hideEvent(event);
}

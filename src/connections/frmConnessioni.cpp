#include "connections/frmConnessioni.h"

#include "connections/ConnectionsModel.h"
#include "connections/DisconnectQuestion.h"
#include "connections/ProgressDelegate.h"
#include "ftp/ConnectionsMonitor.h"
#include "hostgui/WindowPlacement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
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
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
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
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmConnessioni::TakeChoice);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmConnessioni::FollowChoice);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &frmConnessioni::FollowChoice);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &frmConnessioni::FollowChoice);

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
    // What they are doing now, not when the window last looked.
    m_model->Refresh();
    QList<ConnectionsMonitor::Connection> chosen;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_chosen.contains(m_model->At(row).id))
            chosen << m_model->At(row);
    if (chosen.isEmpty() || !m_confirm(DisconnectQuestion(chosen)))
        return;
    // Only those asked about, by id: a connection that ended while the question was open ends
    // nothing else. They leave the choice at once, before their rows go, so a second click ends
    // nothing.
    for (const ConnectionsMonitor::Connection& connection : chosen) {
        m_monitor.DisconnectByOperator(connection.id);
        m_chosen.remove(connection.id);
    }
    m_model->Refresh();
    FollowChoice();
}

void frmConnessioni::TakeChoice()
{
    if (m_following)
        return;
    m_chosen.clear();
    for (const QModelIndex& row : m_grid->selectionModel()->selectedRows())
        m_chosen.insert(row.data(ConnectionsModel::IdRole).toULongLong());
    UpdateButton();
}

void frmConnessioni::FollowChoice()
{
    QItemSelection shown;
    QSet<quint64> still;
    for (quint64 id : std::as_const(m_chosen)) {
        const int row = m_model->RowOf(id);
        if (row < 0)
            continue;
        still.insert(id);
        shown.select(m_model->index(row, 0), m_model->index(row, ConnectionsModel::ColumnCount - 1));
    }
    m_chosen = still;
    m_following = true;
    QItemSelectionModel& selection = *m_grid->selectionModel();
    selection.select(shown, QItemSelectionModel::ClearAndSelect);
    if (shown.isEmpty())
        selection.setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    m_following = false;
    UpdateButton();
}

void frmConnessioni::UpdateButton()
{
    m_cmdDisconnetti->setEnabled(!m_chosen.isEmpty());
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

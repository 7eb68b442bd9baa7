#include "connections/ConnectionsModel.h"

#include "util/DataSize.h"

#include <algorithm>

namespace {

bool IsTransfer(ConnectionsMonitor::Activity activity)
{
    return activity == ConnectionsMonitor::Activity::Sending ||
           activity == ConnectionsMonitor::Activity::Receiving;
}

} // namespace

ConnectionsModel::ConnectionsModel(ConnectionsMonitor& monitor, QObject* parent)
    : QAbstractTableModel(parent), m_monitor(monitor)
{
    m_timer.setInterval(RefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionsModel::Refresh);
}

int ConnectionsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ConnectionsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConnectionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Agent:
        return QStringLiteral("Agente");
    case Address:
        return QStringLiteral("Indirizzo");
    case Since:
        return QStringLiteral("Connesso dalle");
    case Activity:
        return QStringLiteral("Attività");
    case Progress:
        return QStringLiteral("Avanzamento");
    case Rate:
        return QStringLiteral("Velocità");
    case Encrypted:
        return QStringLiteral("Cifrata");
    default:
        return {};
    }
}

int ConnectionsModel::RowOf(quint64 id) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).id == id)
            return row;
    return -1;
}

QString ConnectionsModel::ProgressText(const ConnectionsMonitor::Connection& connection)
{
    const QString done = DataSize(connection.bytes);
    if (connection.size < 0)
        return done;
    return done + QStringLiteral(" di ") + DataSize(connection.size);
}

int ConnectionsModel::ProgressPerMille(const ConnectionsMonitor::Connection& connection)
{
    if (connection.size < 0)
        return -1;
    // A running transfer is not finished, whatever its count says: the bar is full only once it
    // has ended, and by then the row shows no bar.
    return connection.size == 0 ? 0
                                : int(std::clamp<qint64>(connection.bytes * 1000 / connection.size, 0, 999));
}

QString ConnectionsModel::RateText(double bytesPerSecond)
{
    return DataSize(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

QVariant ConnectionsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ConnectionsMonitor::Connection& row = m_rows.at(index.row());
    if (role == IdRole)
        return row.id;
    const bool transfer = IsTransfer(row.activity);
    if (role == ProgressRole) {
        if (index.column() != Progress || !transfer)
            return {};
        return ProgressPerMille(row);
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Agent:
        return row.code;
    case Address:
        return row.address;
    case Since:
        return row.since.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    case Activity:
        return ConnectionsMonitor::ActivityText(row);
    case Progress:
        return transfer ? ProgressText(row) : QString();
    case Rate:
        return transfer && row.rate > 0 ? RateText(row.rate) : QString();
    case Encrypted:
        if (!row.encrypted)
            return QStringLiteral("No");
        return row.dataProtected ? QStringLiteral("Sì") : QStringLiteral("Sì (solo comandi)");
    default:
        return {};
    }
}

void ConnectionsModel::SetRefreshing(bool on)
{
    if (on == m_timer.isActive())
        return;
    if (on) {
        Refresh();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void ConnectionsModel::Refresh()
{
    const QList<ConnectionsMonitor::Connection> now = m_monitor.Connections();
    // Rows of connections gone, from the end so the row numbers ahead stay right.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const quint64 id = m_rows.at(row).id;
        const bool open = std::any_of(now.cbegin(), now.cend(),
                                      [id](const ConnectionsMonitor::Connection& c) { return c.id == id; });
        if (!open) {
            beginRemoveRows(QModelIndex(), row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // The monitor keeps its connections in the order they came: the survivors lead, in order.
    // Only rows that changed are repainted.
    qsizetype kept = 0;
    for (const ConnectionsMonitor::Connection& connection : now) {
        if (kept < m_rows.size() && m_rows.at(kept).id == connection.id) {
            if (!(m_rows.at(kept) == connection)) {
                m_rows[kept] = connection;
                emit dataChanged(index(int(kept), 0), index(int(kept), ColumnCount - 1));
            }
            ++kept;
            continue;
        }
        const int row = int(m_rows.size());
        beginInsertRows(QModelIndex(), row, row);
        m_rows.append(connection);
        endInsertRows();
        ++kept;
    }
}

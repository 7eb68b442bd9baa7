#pragma once

#include "ftp/ConnectionsMonitor.h"

#include <QAbstractTableModel>
#include <QTimer>

// The rows of the "Connessioni" window: one per open FTP connection, read from the
// ConnectionsMonitor on a timer (at most four times a second) while someone looks, so the
// transfers pay nothing for it.
class ConnectionsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Agent,
        Address,
        Since,
        Activity,
        Progress,
        Rate,
        Encrypted,
        ColumnCount
    };
    // Progress column of a transfer: the part done in per mille (0..999 while it runs), or -1
    // when the size is not known (an upload); nothing when no transfer runs.
    static constexpr int ProgressRole = Qt::UserRole + 1;
    // Any column: the connection's id (ConnectionsMonitor::Connection::id).
    static constexpr int IdRole = Qt::UserRole + 2;
    static constexpr int RefreshIntervalMs = 250;

    explicit ConnectionsModel(ConnectionsMonitor& monitor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Refreshes on the timer while on; once at once when turned on.
    void SetRefreshing(bool on);
    bool IsRefreshing() const { return m_timer.isActive(); }
    // Reads the monitor now: rows of connections gone are removed, new ones appended.
    void Refresh();

    // The connection shown on a row; its row, or -1 when it is not shown.
    const ConnectionsMonitor::Connection& At(int row) const { return m_rows.at(row); }
    int RowOf(quint64 id) const;

    // "1,2 MB di 3,4 MB", "1,2 MB" when the size is not known.
    static QString ProgressText(const ConnectionsMonitor::Connection& connection);
    static QString RateText(double bytesPerSecond);
    static int ProgressPerMille(const ConnectionsMonitor::Connection& connection);

private:
    ConnectionsMonitor& m_monitor;
    QList<ConnectionsMonitor::Connection> m_rows;
    QTimer m_timer;
};

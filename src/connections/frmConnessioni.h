#pragma once

#include <QWidget>

class ConnectionsModel;
class ConnectionsMonitor;
class QPushButton;
class QTableView;

// The "Connessioni" window: one row per open FTP connection (grdConnessioni) and the
// "Disconnetti" button (cmdDisconnetti), which ends the selected one. Modeless; its placement is
// kept from one showing, and one run, to the next. It reads the connections only while shown.
class frmConnessioni final : public QWidget
{
    Q_OBJECT
public:
    explicit frmConnessioni(ConnectionsMonitor& monitor, QWidget* parent = nullptr);
    ~frmConnessioni() override;

    ConnectionsModel& model() { return *m_model; }
    QTableView& grid() { return *m_grid; }

    // Ends the connection of the selected row, as the button does.
    void cmdDisconnetti_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateButton();

    ConnectionsMonitor& m_monitor;
    ConnectionsModel* m_model;
    QTableView* m_grid;
    QPushButton* m_cmdDisconnetti;
    bool m_placed = false;
};

#pragma once

#include <QSet>
#include <QWidget>

#include <functional>

class ConnectionsModel;
class ConnectionsMonitor;
class QPushButton;
class QTableView;

// The "Connessioni" window: one row per open FTP connection (grdConnessioni) and the
// "Disconnetti" button (cmdDisconnetti), which ends the chosen ones after asking. What the
// operator chose are connections, not row positions: rows that come and go leave the choice on
// them, and a chosen connection that ends leaves the choice without ever moving to a neighbour. Modeless; its
// placement is kept from one showing, and one run, to the next. It reads the connections only while shown.
class frmConnessioni final : public QWidget
{
    Q_OBJECT
public:
    explicit frmConnessioni(ConnectionsMonitor& monitor, QWidget* parent = nullptr);
    ~frmConnessioni() override;

    using Confirm = std::function<bool(const QString& question)>;

    ConnectionsModel& model() { return *m_model; }
    QTableView& grid() { return *m_grid; }
    // The ids of the connections the operator chose.
    const QSet<quint64>& Chosen() const { return m_chosen; }

    // Seam for the question box, so tests never wait on a dialog.
    void SetConfirm(Confirm confirm) { m_confirm = std::move(confirm); }

    // Ends the chosen connections once the operator confirms, as the button does.
    void cmdDisconnetti_Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void UpdateButton();
    // The operator's selection becomes the choice.
    void TakeChoice();
    // After the rows changed: the choice loses the connections gone and is shown again.
    void FollowChoice();

    ConnectionsMonitor& m_monitor;
    ConnectionsModel* m_model;
    QTableView* m_grid;
    QPushButton* m_cmdDisconnetti;
    Confirm m_confirm;
    QSet<quint64> m_chosen;
    bool m_following = false;
    bool m_placed = false;
};

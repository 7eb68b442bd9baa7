#pragma once

#include "sync/ManualSync.h"

#include <QWidget>

#include <array>
#include <functional>

class HostContext;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;

// The manual synchronisation window: connect to the mounted handheld, then transfer once, each
// item's status label showing in a word and a colour what happened to it.
class frmSync final : public QWidget
{
    Q_OBJECT

public:
    // Shows an information message box (a test answers it in advance).
    using Inform = std::function<void(QWidget* owner, const QString& title, const QString& text)>;
    // Told the connected agent's code, to move the main window's agents grid onto it.
    using AgentSelected = std::function<void(const QString& code)>;

    explicit frmSync(HostContext& context, QWidget* parent = nullptr);

    ManualSync& sync() { return m_sync; }
    void setInform(Inform inform) { m_inform = std::move(inform); }
    void setAgentSelected(AgentSelected selected) { m_agentSelected = std::move(selected); }

    // Resets the window to its opening state; runs each time it is opened anew.
    void Form_Load();

    void ChkBak_Click();
    void ChkDb_Click();
    void ChkImg_Click();
    void Connetti_Click();
    void Trasferisci_Click();
    void Esci_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* StatusLabel(SyncItem item) const { return m_status[static_cast<std::size_t>(item)]; }
    void ShowStatus(SyncItem item, SyncStatus status);
    void ClearSendStatus();
    void ClearReceiveStatus();
    void AddItemRow(QGroupBox* frame, QGridLayout* grid, SyncItem item, int row, int column);

    HostContext& m_context;
    ManualSync m_sync;
    Inform m_inform;
    AgentSelected m_agentSelected;
    QLabel* m_agente;
    QCheckBox* m_chkBak;
    QCheckBox* m_chkDb;
    QCheckBox* m_chkImg;
    QPushButton* m_connetti;
    QPushButton* m_trasferisci;
    QPushButton* m_esci;
    std::array<QLabel*, kSyncItems.size()> m_status{};
};

#pragma once

#include "agents/MessagesOfTurn.h"

#include <QTableView>

#include <functional>

class AgentsTableModel;
class FlagsButtonDelegate;
class PasswordDelegate;

// The agents grid (objectName "DBGrid1"): one column per field of table Users, in table order,
// and a button in the cells of the Flags column that asks for the flags editor of that row.
// Refusals of the model are shown to the operator after the edit that caused them has ended, each
// once however many save attempts one action made. Escape drops the edits of the current row; a
// new row left before anything is typed into it is dropped.
class DBGrid1 final : public QTableView
{
    Q_OBJECT

public:
    using Notify = std::function<void(const QString& message)>;
    using Confirm = std::function<bool(const QString& question)>;

    explicit DBGrid1(QWidget* parent = nullptr);

    void SetAgentsModel(AgentsTableModel* model);
    AgentsTableModel* AgentsModel() const;

    // Seams for the message and question boxes, so tests never wait on a dialog.
    void SetNotify(Notify notify);
    void SetConfirm(Confirm confirm);

    // Navigation and editing, as the navigation bar and the keyboard drive them.
    void MoveFirst();
    void MovePrevious();
    void MoveNext();
    void MoveLast();
    // Starts a new row at the end and puts the cursor on its code.
    bool AddNew();
    // Deletes the current agent, with its mailbox folder, after the operator confirms.
    bool DeleteCurrent();

    // Presses the flags button of a row, as a click on it does. While another row keeps edits
    // whose save was refused, the grid stays on that row and no editor is asked for.
    void PressFlagsButton(int row);
    // Sorts the rows by column, as a click on its header does (a second click reverses the
    // order). The row being edited is saved first; a refused save keeps the order as it is.
    void SortBy(int column);

signals:
    // The flags button of row was pressed; column is the Flags column.
    void flagsButtonPressed(int row, int column);
    // The current row or the number of rows changed.
    void positionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MoveTo(int row);
    // Every column on screen, sharing the width the grid has.
    void FitColumnsToWidth();
    // Whether rows other than row keep edits that could not be saved.
    bool HoldsOtherEdits(int row) const;
    void CommitEditor();
    void QueueRefusal(const QString& message);
    void ShowRefusals(const QStringList& messages);

    AgentsTableModel* m_model = nullptr;
    FlagsButtonDelegate* m_delegate = nullptr;
    PasswordDelegate* m_passwordDelegate = nullptr;
    int m_flagsColumn = -1;
    int m_passwordColumn = -1;
    QList<int> m_naturalWidths;
    QList<int> m_minimumWidths;
    MessagesOfTurn m_pendingRefusals;
    Notify m_notify;
    Confirm m_confirm;
};

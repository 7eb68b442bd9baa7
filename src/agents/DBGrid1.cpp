#include "agents/DBGrid1.h"

#include "agents/ColumnFit.h"

#include "agents/AgentsTableModel.h"
#include "agents/FlagsButtonDelegate.h"
#include "agents/HistoryColumns.h"
#include "agents/PasswordDelegate.h"
#include "util/Guard.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSqlError>
#include <QTimer>

#include <algorithm>

DBGrid1::DBGrid1(QWidget* parent)
    : QTableView(parent), m_delegate(new FlagsButtonDelegate(this)),
      m_passwordDelegate(new PasswordDelegate(this)),
      // Shown from the event loop: a refusal arrives in the middle of an edit being committed.
      m_pendingRefusals(this, [this](const QStringList& messages) { ShowRefusals(messages); })
{
    setObjectName(QStringLiteral("DBGrid1"));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    setWordWrap(false);
    m_notify = [this](const QString& message) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), message);
    };
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, QCoreApplication::applicationName(), question) == QMessageBox::Yes;
    };
    // Not QTableView's own sorting: it would sort once at once, and the rows keep table order
    // until the operator asks.
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DBGrid1::SortBy);
    connect(m_delegate, &FlagsButtonDelegate::buttonPressed, this,
            [this](const QModelIndex& index) { PressFlagsButton(index.row()); });
}

// An open cell editor holds text the model has not seen yet: hand it over and save the row, the
// way leaving the cell does, then come back to the same cell.
void DBGrid1::CommitEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    const QPersistentModelIndex at = currentIndex();
    setCurrentIndex(QModelIndex());
    if (at.isValid())
        setCurrentIndex(at);
}

void DBGrid1::SetAgentsModel(AgentsTableModel* model)
{
    CommitEditor();
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        for (int column : {m_flagsColumn, m_passwordColumn}) {
            if (column >= 0)
                setItemDelegateForColumn(column, nullptr);
        }
    }
    m_model = model;
    setModel(model);
    m_flagsColumn = model ? model->FlagsColumn() : -1;
    m_passwordColumn = model ? model->PasswordColumn() : -1;
    if (!model)
        return;
    if (m_flagsColumn >= 0)
        setItemDelegateForColumn(m_flagsColumn, m_delegate);
    if (m_passwordColumn >= 0)
        setItemDelegateForColumn(m_passwordColumn, m_passwordDelegate);
    // The history's dates and outcomes fit their columns on one line, whatever is in them yet
    // (a long packet name may be cut, elided in the middle, its tooltip whole); the agent's own
    // fields may be cut down to their headers.
    m_naturalWidths.clear();
    m_minimumWidths.clear();
    for (int column = 0; column < model->columnCount(); ++column) {
        resizeColumnToContents(column);
        int natural = columnWidth(column);
        int minimum = horizontalHeader()->fontMetrics().horizontalAdvance(
                          model->headerData(column, Qt::Horizontal).toString()) +
                      16;
        if (column >= model->FirstHistoryColumn()) {
            const int widest = fontMetrics().horizontalAdvance(
                HistoryColumns::WidestText(column - model->FirstHistoryColumn()));
            natural = std::max(natural, widest + 16);
            minimum = widest + 16;
        }
        m_naturalWidths << natural;
        m_minimumWidths << std::min(minimum, natural);
    }
    FitColumnsToWidth();
    connect(model, &AgentsTableModel::editRefused, this, &DBGrid1::QueueRefusal);
    connect(model, &QAbstractItemModel::rowsInserted, this, &DBGrid1::positionChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &DBGrid1::positionChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &DBGrid1::positionChanged);
    emit positionChanged();
}

void DBGrid1::FitColumnsToWidth()
{
    if (!m_model || m_naturalWidths.size() != m_model->columnCount())
        return;
    const QList<int> widths = FitColumns(m_naturalWidths, m_minimumWidths, viewport()->width());
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths[column]);
}

void DBGrid1::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    FitColumnsToWidth();
}

AgentsTableModel* DBGrid1::AgentsModel() const
{
    return m_model;
}

void DBGrid1::SetNotify(Notify notify)
{
    m_notify = std::move(notify);
}

void DBGrid1::SetConfirm(Confirm confirm)
{
    m_confirm = std::move(confirm);
}

void DBGrid1::QueueRefusal(const QString& message)
{
    m_pendingRefusals.Add(message);
}

void DBGrid1::ShowRefusals(const QStringList& messages)
{
    const QString text = messages.join(QLatin1Char('\n'));
    // Runs from the event loop, which nothing may reach; the refusal itself is logged already.
    RunGuarded(
        [this](const QString& line) {
            if (m_model)
                m_model->Report(line);
        },
        QStringLiteral("Avviso non mostrato"),
        [&] {
            if (m_notify && !text.isEmpty())
                m_notify(text);
        });
}

void DBGrid1::MoveTo(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : qMax(0, m_model->CodeColumn());
    setCurrentIndex(m_model->index(row, column));
}

void DBGrid1::MoveFirst()
{
    MoveTo(0);
}

void DBGrid1::MovePrevious()
{
    MoveTo(qMax(0, currentIndex().row() - 1));
}

void DBGrid1::MoveNext()
{
    if (!m_model)
        return;
    const int next = currentIndex().row() + 1;
    if (next >= m_model->rowCount() && m_model->canFetchMore())
        m_model->fetchMore();
    MoveTo(qMin(next, m_model->rowCount() - 1));
}

void DBGrid1::MoveLast()
{
    if (!m_model)
        return;
    while (m_model->canFetchMore())
        m_model->fetchMore();
    MoveTo(m_model->rowCount() - 1);
}

bool DBGrid1::AddNew()
{
    if (!m_model)
        return false;
    // A pending row is saved first; a refused one stays for the operator to mend.
    CommitEditor();
    if (m_model->isDirty() && !m_model->submit())
        return false;
    // A new row still empty is the one to type into.
    int row = m_model->rowCount() - 1;
    if (!m_model->IsUntouchedNewRow(row)) {
        row = m_model->rowCount();
        if (!m_model->insertRow(row))
            return false;
    }
    const QModelIndex code = m_model->index(row, qMax(0, m_model->CodeColumn()));
    setCurrentIndex(code);
    edit(code);
    return true;
}

bool DBGrid1::DeleteCurrent()
{
    CommitEditor();
    if (!m_model || !currentIndex().isValid())
        return false;
    const int row = currentIndex().row();
    const QString code = m_model->StoredCode(row);
    if (!code.isEmpty() && m_confirm &&
        !m_confirm(
            QStringLiteral("Eliminare l'agente %1 e la sua cartella con tutto il contenuto?").arg(code)))
        return false;
    if (!m_model->removeRow(row)) {
        QueueRefusal(m_model->lastError().text());
        return false;
    }
    m_model->select();
    MoveTo(qMin(row, m_model->rowCount() - 1));
    return true;
}

void DBGrid1::PressFlagsButton(int row)
{
    if (!m_model || m_flagsColumn < 0 || row < 0 || row >= m_model->rowCount())
        return;
    setCurrentIndex(m_model->index(row, m_flagsColumn));
    // Moving here saved the row left. Had that save been refused, the grid goes back to it, and an
    // editor opened now could not store its flags past those edits.
    if (HoldsOtherEdits(row))
        return;
    emit flagsButtonPressed(row, m_flagsColumn);
}

void DBGrid1::SortBy(int column)
{
    if (!m_model)
        return;
    CommitEditor();
    if (m_model->isDirty() && !m_model->IsUntouchedNewRow(m_model->rowCount() - 1) && !m_model->submit())
        return;
    QHeaderView* header = horizontalHeader();
    const Qt::SortOrder order = header->isSortIndicatorShown() && header->sortIndicatorSection() == column &&
                                        header->sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    m_model->sort(column, order);
}

bool DBGrid1::HoldsOtherEdits(int row) const
{
    if (!m_model->isDirty() || m_model->IsUntouchedNewRow(m_model->rowCount() - 1))
        return false;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_model->isDirty(m_model->index(row, column)))
            return false;
    }
    return true;
}

void DBGrid1::keyPressEvent(QKeyEvent* event)
{
    if (m_model && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete) {
            DeleteCurrent();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && currentIndex().isValid() && m_model->isDirty(currentIndex())) {
            m_model->revertRow(currentIndex().row());
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DBGrid1::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Moving to another record saves the one left, as the navigation bar always did; a refused
    // save keeps its edits and is reported by the model. (An open editor has been committed and
    // submitted by the base class already; a row still dirty here was refused.)
    if (m_model && previous.isValid() && current.row() != previous.row()) {
        if (m_model->IsUntouchedNewRow(previous.row())) {
            // A new row left before anything was typed into it was never a record.
            QTimer::singleShot(0, this, [this, left = QPersistentModelIndex(previous)] {
                if (left.isValid() && left.row() != currentIndex().row() &&
                    m_model->IsUntouchedNewRow(left.row()))
                    m_model->revertRow(left.row());
            });
        } else if (m_model->isDirty(previous) && !m_model->submit()) {
            // Back to the refused record, where Escape or a corrected value settles it.
            QTimer::singleShot(0, this, [this, back = QPersistentModelIndex(previous)] {
                if (!back.isValid())
                    return;
                m_model->SetSubmitsHeld(true);
                setCurrentIndex(back);
                m_model->SetSubmitsHeld(false);
            });
        }
    }
    emit positionChanged();
}

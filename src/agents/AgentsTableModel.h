#pragma once

#include "agents/MessagesOfTurn.h"

#include <QSqlTableModel>
#include <QString>

#include <functional>

class AgentsDatabase;
class MailboxFolders;

// The data source behind the agents grid (objectName "Data1"): table Users, one column per field
// in table order, committed when the current row changes. Saving and deleting rows keeps the
// mailbox folders in step: a new agent gets <UsersPath>/<Agente> with inbox, outbox and temp, a
// renamed one takes its folder along, a deleted one loses it. A code that is unsafe as a folder
// name, taken by another agent (letter case ignored) or would rename onto another existing folder
// is refused when the row is saved: nothing is stored or moved, the row keeps its edits for the
// operator to mend or revert, and editRefused tells why. Passwords are stored hashed and never
// shown: setData hashes what is typed; a record given to insertRecord()/setRecord() should carry
// PasswordHash::Hash() already (a clear value is still hashed on its way to the table, but the
// row then no longer reads back as cached). A row added and not typed into yet is no record: it is
// not saved, nor refused for its empty code. After the table's fields come the read-only columns
// of the agent's history (HistoryColumns), which sort like the others.
class AgentsTableModel final : public QSqlTableModel
{
    Q_OBJECT

public:
    using UsersPathSource = std::function<QString()>;
    using Log = std::function<void(const QString&)>;

    static inline const QString MaskedPassword = QStringLiteral("********");

    // usersPath is asked at every save, so a changed setting takes effect at once.
    AgentsTableModel(AgentsDatabase& agents, UsersPathSource usersPath, Log log, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    int CodeColumn() const;
    int PasswordColumn() const;
    int FlagsColumn() const;
    // The first history column (the number of the table's fields).
    int FirstHistoryColumn() const;

    // The row's code as stored in the database (null for a row not yet saved).
    QString StoredCode(int row) const;
    // The row whose stored code is exactly code, fetching further rows as needed; -1 if none.
    int RowOfAgent(const QString& code);
    // A row added by insertRow() that nothing has been typed into yet.
    bool IsUntouchedNewRow(int row) const;

    // While held, submit() saves nothing: going back to a row whose save was just refused is no
    // new attempt to save it.
    void SetSubmitsHeld(bool held);

    // A line for the host's log, as the model's own refusals are written.
    void Report(const QString& line) const;

public slots:
    bool submit() override;
    // Reads every row at once: a query left with rows to fetch would keep a read lock on the
    // file, and neither the office program nor the host's own history could write meanwhile.
    bool select() override;

signals:
    void editRefused(const QString& message);

protected:
    QString orderByClause() const override;
    bool insertRowIntoTable(const QSqlRecord& values) override;
    bool updateRowInTable(int row, const QSqlRecord& values) override;
    bool deleteRowFromTable(int row) override;

private:
    MailboxFolders Mailboxes() const;
    void Refuse(const QString& message);
    void RefuseWrite(const QString& code);

    void HistoryChanged(const QString& agente);

    bool m_submitsHeld = false;
    int m_historySort = -1; // the history column sorted by, or -1
    Qt::SortOrder m_historySortOrder = Qt::AscendingOrder;
    MessagesOfTurn m_refusalsLogged{this};

    AgentsDatabase& m_agents;
    UsersPathSource m_usersPath;
    Log m_log;
};

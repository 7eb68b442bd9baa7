#include "agents/AgentsTableModel.h"

#include "agents/AgentsDatabase.h"
#include "agents/HistoryColumns.h"
#include "agents/MailboxFolders.h"
#include "agents/PasswordHash.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Whatever reaches the table in the Password field leaves it as a hash.
void HashPassword(QSqlRecord& record)
{
    const int i = record.indexOf(AgentsDatabase::PasswordField);
    if (i < 0 || !record.isGenerated(i) || record.isNull(i))
        return;
    const QString value = record.value(i).toString();
    if (!PasswordHash::IsHashed(value))
        record.setValue(i, PasswordHash::Hash(value));
}

} // namespace

AgentsTableModel::AgentsTableModel(AgentsDatabase& agents, UsersPathSource usersPath, Log log,
                                   QObject* parent)
    : QSqlTableModel(parent, agents.database()), m_agents(agents), m_usersPath(std::move(usersPath)),
      m_log(std::move(log))
{
    setObjectName(QStringLiteral("Data1"));
    setEditStrategy(OnRowChange);
    setTable(AgentsDatabase::TableName);
    select();
    connect(&m_agents.history(), &AgentHistory::changed, this, &AgentsTableModel::HistoryChanged);
}

int AgentsTableModel::FirstHistoryColumn() const
{
    return record().count();
}

int AgentsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : QSqlTableModel::columnCount(parent) + HistoryColumns::Count;
}

Qt::ItemFlags AgentsTableModel::flags(const QModelIndex& index) const
{
    if (index.isValid() && index.column() >= FirstHistoryColumn())
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return QSqlTableModel::flags(index);
}

QVariant AgentsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= FirstHistoryColumn()) {
        if (role != Qt::DisplayRole)
            return {};
        return HistoryColumns::Header(section - FirstHistoryColumn());
    }
    return QSqlTableModel::headerData(section, orientation, role);
}

void AgentsTableModel::sort(int column, Qt::SortOrder order)
{
    m_historySort = column >= FirstHistoryColumn() ? column - FirstHistoryColumn() : -1;
    m_historySortOrder = order;
    if (m_historySort >= 0)
        m_agents.history().Flush(); // the database sorts what it holds; what is on its way sorts later
    // Selects again; orderByClause() sorts by the history then.
    QSqlTableModel::sort(m_historySort >= 0 ? -1 : column, order);
}

QString AgentsTableModel::orderByClause() const
{
    if (m_historySort < 0)
        return QSqlTableModel::orderByClause();
    QSqlDriver* driver = database().driver();
    return QStringLiteral("ORDER BY ") +
           HistoryColumns::SortExpression(
               m_historySort, driver->escapeIdentifier(tableName(), QSqlDriver::TableName),
               driver->escapeIdentifier(AgentsDatabase::CodeField, QSqlDriver::FieldName)) +
           (m_historySortOrder == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

void AgentsTableModel::HistoryChanged(const QString& agente)
{
    const int first = FirstHistoryColumn();
    const int last = first + HistoryColumns::Count - 1;
    if (rowCount() == 0)
        return;
    int row = -1;
    if (!agente.isEmpty()) {
        for (int r = 0; r < rowCount() && row < 0; ++r) {
            if (QSqlTableModel::data(index(r, CodeColumn()))
                    .toString()
                    .compare(agente, Qt::CaseInsensitive) == 0)
                row = r;
        }
        if (row < 0)
            return;
    }
    emit dataChanged(index(row < 0 ? 0 : row, first), index(row < 0 ? rowCount() - 1 : row, last));
}

int AgentsTableModel::CodeColumn() const
{
    return fieldIndex(AgentsDatabase::CodeField);
}

int AgentsTableModel::PasswordColumn() const
{
    return fieldIndex(AgentsDatabase::PasswordField);
}

int AgentsTableModel::FlagsColumn() const
{
    return fieldIndex(AgentsDatabase::FlagsField);
}

QVariant AgentsTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() >= FirstHistoryColumn()) {
        const QString code = QSqlTableModel::data(this->index(index.row(), CodeColumn())).toString();
        return HistoryColumns::Data(code.isEmpty() ? std::nullopt : m_agents.history().Find(code),
                                    index.column() - FirstHistoryColumn(), role,
                                    QDateTime::currentDateTime());
    }
    // Only the display is masked: the base class reads rows back through the edit role and
    // must see the stored values. The grid's editor for this column starts empty.
    if (role == Qt::DisplayRole && index.isValid() && index.column() == PasswordColumn())
        return QSqlTableModel::data(index, role).toString().isEmpty() ? QString() : MaskedPassword;
    return QSqlTableModel::data(index, role);
}

bool AgentsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (index.isValid() && index.column() >= FirstHistoryColumn())
        return false;
    if (role == Qt::EditRole && index.isValid()) {
        // An editor closed empty on a new row has typed nothing into it.
        if (value.toString().isEmpty() && IsUntouchedNewRow(index.row()))
            return true;
        if (index.column() == PasswordColumn()) {
            // An editor left empty keeps the stored password.
            const QString typed = value.toString();
            if (typed.isEmpty())
                return true;
            return QSqlTableModel::setData(index, PasswordHash::Hash(typed), role);
        }
    }
    return QSqlTableModel::setData(index, value, role);
}

QString AgentsTableModel::StoredCode(int row) const
{
    const QSqlRecord key = primaryValues(row);
    const int i = key.indexOf(AgentsDatabase::CodeField);
    if (i >= 0)
        return key.isNull(i) ? QString() : key.value(i).toString();
    // A table with a key of its own: read the code through that key.
    if (key.isEmpty())
        return {};
    QString where;
    for (int k = 0; k < key.count(); ++k) {
        if (key.isNull(k))
            return {};
        if (k > 0)
            where += QLatin1String(" AND ");
        where += database().driver()->escapeIdentifier(key.fieldName(k), QSqlDriver::FieldName) +
                 QLatin1String(" = ?");
    }
    QSqlQuery q(database());
    q.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE ")
            .arg(database().driver()->escapeIdentifier(AgentsDatabase::CodeField, QSqlDriver::FieldName),
                 database().driver()->escapeIdentifier(AgentsDatabase::TableName, QSqlDriver::TableName)) +
        where);
    for (int k = 0; k < key.count(); ++k)
        q.addBindValue(key.value(k));
    if (!q.exec() || !q.next() || q.isNull(0))
        return {};
    return q.value(0).toString();
}

int AgentsTableModel::RowOfAgent(const QString& code)
{
    for (int row = 0;; ++row) {
        if (row >= rowCount()) {
            if (!canFetchMore())
                return -1;
            fetchMore();
            if (row >= rowCount())
                return -1;
        }
        if (StoredCode(row) == code)
            return row;
    }
}

bool AgentsTableModel::IsUntouchedNewRow(int row) const
{
    // An inserted row is dirty in every cell; its fields count as set only once a value is given.
    if (row < 0 || row >= rowCount() || !isDirty(index(row, 0)))
        return false;
    const QSqlRecord values = record(row);
    for (int i = 0; i < values.count(); ++i) {
        if (values.isGenerated(i))
            return false;
    }
    return true;
}

void AgentsTableModel::SetSubmitsHeld(bool held)
{
    m_submitsHeld = held;
}

bool AgentsTableModel::select()
{
    if (!QSqlTableModel::select())
        return false;
    while (canFetchMore())
        fetchMore();
    return true;
}

bool AgentsTableModel::submit()
{
    if (m_submitsHeld)
        return false;
    // Rows are added only to a model with no other change, and no other row takes a change while
    // one is pending: an untouched new row is the only change there is.
    if (isDirty() && IsUntouchedNewRow(rowCount() - 1))
        return true;
    return QSqlTableModel::submit();
}

MailboxFolders AgentsTableModel::Mailboxes() const
{
    return MailboxFolders(m_usersPath ? m_usersPath() : QString(), m_log);
}

void AgentsTableModel::Refuse(const QString& message)
{
    setLastError(QSqlError(message, QString(), QSqlError::StatementError));
    if (m_refusalsLogged.Add(message))
        Report(message);
    emit editRefused(message);
}

void AgentsTableModel::RefuseWrite(const QString& code)
{
    // Another program holding the file, a full disk, a file that cannot be written: the row keeps
    // its edits, so saving it again once the cause has passed stores them.
    const QSqlError error = lastError();
    Refuse(QStringLiteral("Agente %1 non salvato nel database (%2): la modifica resta nella griglia, "
                          "salvarla di nuovo più tardi")
               .arg(code, error.text().isEmpty() ? QStringLiteral("errore sconosciuto") : error.text()));
}

void AgentsTableModel::Report(const QString& line) const
{
    if (m_log)
        m_log(line);
}

bool AgentsTableModel::insertRowIntoTable(const QSqlRecord& values)
{
    const QString code = values.value(AgentsDatabase::CodeField).toString();
    const QString refusal = m_agents.CodeRefusal(code, QString());
    if (!refusal.isEmpty()) {
        Refuse(refusal);
        return false;
    }
    QSqlRecord record = values;
    HashPassword(record);
    if (!QSqlTableModel::insertRowIntoTable(record)) {
        RefuseWrite(code);
        return false;
    }
    m_agents.AgentsChanged();
    // The folders follow the saved values, wherever the row sorts in the grid.
    Mailboxes().Create(code);
    return true;
}

bool AgentsTableModel::updateRowInTable(int row, const QSqlRecord& values)
{
    const QString oldCode = StoredCode(row);
    const int codeField = values.indexOf(AgentsDatabase::CodeField);
    const bool codeEdited = codeField >= 0 && values.isGenerated(codeField);
    const QString newCode = codeEdited ? values.value(codeField).toString() : oldCode;
    if (codeEdited) {
        const QString refusal = m_agents.CodeRefusal(newCode, oldCode);
        if (!refusal.isEmpty()) {
            Refuse(refusal);
            return false;
        }
    }

    // The folder moves first, so a refused move leaves record and folder as they were.
    const MailboxFolders boxes = Mailboxes();
    const bool haveRoot = m_usersPath && !m_usersPath().isEmpty();
    bool moved = false;
    if (haveRoot && !oldCode.isEmpty() && newCode != oldCode) {
        if (boxes.RenameTargetTaken(oldCode, newCode)) {
            Refuse(QStringLiteral("Impossibile rinominare l'agente %1 in %2: la cartella %3 esiste già")
                       .arg(oldCode, newCode, boxes.AgentFolder(newCode)));
            return false;
        }
        const auto result = boxes.Rename(oldCode, newCode);
        if (result == MailboxFolders::RenameResult::Failed) {
            Refuse(QStringLiteral("Impossibile rinominare la cartella dell'agente %1 in %2")
                       .arg(oldCode, newCode));
            return false;
        }
        moved = result == MailboxFolders::RenameResult::Renamed;
    }

    QSqlRecord record = values;
    HashPassword(record);
    if (!QSqlTableModel::updateRowInTable(row, record)) {
        if (moved)
            boxes.Rename(newCode, oldCode);
        RefuseWrite(oldCode.isEmpty() ? newCode : oldCode);
        return false;
    }
    m_agents.AgentsChanged();
    // The database moved the stored history along; the copy and what is held back follow.
    if (newCode != oldCode && !oldCode.isEmpty())
        m_agents.history().Renamed(oldCode, newCode);
    // A row saved without a code before is a new agent now.
    if (oldCode.isEmpty() && haveRoot)
        boxes.Create(newCode);
    return true;
}

bool AgentsTableModel::deleteRowFromTable(int row)
{
    const QString code = StoredCode(row);
    if (!QSqlTableModel::deleteRowFromTable(row)) {
        RefuseWrite(code);
        return false;
    }
    m_agents.AgentsChanged();
    if (code.isEmpty())
        return true;
    m_agents.history().Removed(code); // the database dropped the stored history with the row
    // Codes differing only in case share one folder; it stays while one of them remains.
    if (const auto other = m_agents.FindAgent(code)) {
        Report(QStringLiteral("Cartella %1 mantenuta per l'agente %2")
                   .arg(Mailboxes().AgentFolder(code), other->Agente));
        return true;
    }
    Mailboxes().Remove(code);
    return true;
}

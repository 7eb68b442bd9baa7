#pragma once

#include "agents/AgentHistory.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// The read-only columns the agents grid shows after the agent's own fields, taken from
// AgentHistory: "Ultimo collegamento", "Ultimo invio dati" (the last data packet the agent's
// device sent) and "Esito". An agent not seen for more than a day, or never, stands out in the
// first; the outcome is coloured green (OK), grey (Nessun dato), amber (Password errata,
// Interrotto, Recupero) or red (Errore), its tooltip giving its time and the last good one.
namespace HistoryColumns {

inline constexpr int Count = 3;
enum Column
{
    LastLogin,
    LastReceived,
    Outcome
};

QString Header(int column);
// What the cell of column shows for role, for the agent's entry (none: never seen) at now.
QVariant Data(const std::optional<AgentHistory::Entry>& entry, int column, int role, const QDateTime& now);
// A text as wide as the column's widest usual content, to size it by.
QString WidestText(int column);
// Whether an agent last seen at lastLogin (null: never) counts as not seen lately at now.
bool NotSeenLately(const QDateTime& lastLogin, const QDateTime& now);
// An SQL expression giving the column's sort key for the row of table users with code field
// code (both quoted as the driver wants them).
QString SortExpression(int column, const QString& users, const QString& code);

} // namespace HistoryColumns

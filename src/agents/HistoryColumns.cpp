#include "agents/HistoryColumns.h"

#include "util/DataSize.h"

#include <QBrush>
#include <QColor>

namespace HistoryColumns {

namespace {

QString Shown(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString PacketLine(const AgentHistory::Packet& packet)
{
    return packet.name + QStringLiteral(" (") + DataSize(packet.size) + QStringLiteral(")");
}

struct Colours
{
    QColor background;
    QColor text;
};

std::optional<Colours> OutcomeColours(AgentHistory::Outcome outcome)
{
    switch (outcome) {
    case AgentHistory::Outcome::OK:
        return Colours{QColor(198, 239, 206), QColor(0, 97, 0)};
    case AgentHistory::Outcome::NessunDato:
        return Colours{QColor(225, 225, 225), QColor(60, 60, 60)};
    case AgentHistory::Outcome::PasswordErrata:
    case AgentHistory::Outcome::Interrotto:
    case AgentHistory::Outcome::Recupero:
        return Colours{QColor(255, 230, 153), QColor(130, 80, 0)};
    case AgentHistory::Outcome::Errore:
        return Colours{QColor(255, 199, 206), QColor(156, 0, 6)};
    case AgentHistory::Outcome::None:
        break;
    }
    return std::nullopt;
}

// "Password errata il 02/01/2027 21:40", and the last good synchronisation, which a later
// session never hides.
QString OutcomeTip(const AgentHistory::Entry& entry)
{
    QString tip = AgentHistory::OutcomeText(entry.outcome) + QStringLiteral(" il ") + Shown(entry.outcomeAt);
    if (entry.outcome == AgentHistory::Outcome::OK)
        return tip;
    if (entry.lastGoodAt.isValid())
        return tip + QStringLiteral("\nUltimo esito OK il ") + Shown(entry.lastGoodAt);
    return tip + QStringLiteral("\nNessun esito OK finora");
}

const Colours NotSeen{QColor(225, 225, 225), QColor(150, 0, 0)};

QVariant LastLoginData(const std::optional<AgentHistory::Entry>& entry, int role, const QDateTime& now)
{
    const QDateTime at = entry ? entry->lastLogin : QDateTime();
    const bool stale = NotSeenLately(at, now);
    switch (role) {
    case Qt::DisplayRole:
        return at.isValid() ? Shown(at) : QStringLiteral("mai");
    case Qt::BackgroundRole:
        return stale ? QVariant(QBrush(NotSeen.background)) : QVariant();
    case Qt::ForegroundRole:
        return stale ? QVariant(QBrush(NotSeen.text)) : QVariant();
    case Qt::ToolTipRole:
        if (!at.isValid())
            return QStringLiteral("Mai collegato");
        if (stale)
            return QStringLiteral("Non collegato da più di un giorno");
        if (entry->lastSent.at.isValid())
            return QString(QStringLiteral("Ultimo pacchetto inviato: ") + Shown(entry->lastSent.at) + u' ' +
                           PacketLine(entry->lastSent));
        return {};
    default:
        return {};
    }
}

} // namespace

QString Header(int column)
{
    switch (column) {
    case LastLogin:
        return QStringLiteral("Ultimo collegamento");
    case LastReceived:
        return QStringLiteral("Ultimo invio dati");
    case Outcome:
        return QStringLiteral("Esito");
    default:
        return {};
    }
}

QString WidestText(int column)
{
    switch (column) {
    case LastLogin:
        return QStringLiteral("00/00/0000 00:00");
    case LastReceived:
        return QStringLiteral("00/00/0000 00:00 dati.zip");
    default:
        return QStringLiteral("Password errata");
    }
}

bool NotSeenLately(const QDateTime& lastLogin, const QDateTime& now)
{
    return !lastLogin.isValid() || lastLogin.secsTo(now) > 24 * 60 * 60;
}

QVariant Data(const std::optional<AgentHistory::Entry>& entry, int column, int role, const QDateTime& now)
{
    if (column == LastLogin)
        return LastLoginData(entry, role, now);
    if (column == LastReceived) {
        if (!entry || !entry->lastReceived.at.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return QString(Shown(entry->lastReceived.at) + u' ' + entry->lastReceived.name);
        if (role == Qt::ToolTipRole)
            return PacketLine(entry->lastReceived);
        return {};
    }
    if (column != Outcome || !entry)
        return {};
    const std::optional<Colours> colours = OutcomeColours(entry->outcome);
    switch (role) {
    case Qt::DisplayRole:
        return AgentHistory::OutcomeText(entry->outcome);
    case Qt::BackgroundRole:
        return colours ? QVariant(QBrush(colours->background)) : QVariant();
    case Qt::ForegroundRole:
        return colours ? QVariant(QBrush(colours->text)) : QVariant();
    case Qt::ToolTipRole:
        return entry->outcomeAt.isValid() ? QVariant(OutcomeTip(*entry)) : QVariant();
    default:
        return {};
    }
}

QString SortExpression(int column, const QString& users, const QString& code)
{
    QString key;
    switch (column) {
    case LastLogin:
        key = QStringLiteral("h.LastLogin");
        break;
    case LastReceived:
        key = QStringLiteral("h.LastReceivedAt");
        break;
    default:
        // By weight, not by name.
        key =
            QStringLiteral("CASE h.Outcome WHEN 'OK' THEN 1 WHEN 'Nessun dato' THEN 2 WHEN 'Password errata' "
                           "THEN 3 WHEN 'Interrotto' THEN 4 WHEN 'Errore' THEN 5 WHEN 'Recupero' THEN 6 "
                           "ELSE 0 END");
        break;
    }
    return QStringLiteral("(SELECT %1 FROM %2 h WHERE h.Agente = %3.%4)")
        .arg(key, AgentHistory::TableName, users, code);
}

} // namespace HistoryColumns

#include "agents/AgentCode.h"

QString AgentCodeProblem(const QString& code)
{
    if (code.isEmpty())
        return QStringLiteral("Il codice agente non può essere vuoto");
    if (code == QLatin1String(".") || code == QLatin1String(".."))
        return QStringLiteral("Codice agente non valido: \"%1\"").arg(code);
    if (code.contains(QLatin1Char('/')) || code.contains(QLatin1Char('\\')))
        return QStringLiteral("Il codice agente \"%1\" non può contenere \"/\" o \"\\\"").arg(code);
    for (const QChar c : code) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Il codice agente non può contenere caratteri di controllo");
    }
    return {};
}

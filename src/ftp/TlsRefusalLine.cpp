#include "TlsRefusalLine.h"

#include "AgentLogin.h"

QString TlsRefusalLine(const QString& remoteIP, const QString& agentCode, ftpd::TlsRefusal refusal,
                       const QString& detail)
{
    using R = ftpd::TlsRefusal;
    switch (refusal) {
    case R::LoginWithoutTls:
        return QStringLiteral("Login di ") + AgentLogin::Parse(detail).code + QStringLiteral(" da ") +
               remoteIP + QStringLiteral(" rifiutato: connessione non cifrata, è richiesto TLS");
    case R::UnprotectedTransfer:
        return QStringLiteral("Trasferimento (") + detail + QStringLiteral(") rifiutato a ") + remoteIP +
               QStringLiteral(": canale dati non cifrato, è richiesto PROT P");
    case R::TlsUnavailable:
        return QStringLiteral("Richiesta TLS da ") + remoteIP +
               QStringLiteral(" rifiutata: TLS non disponibile");
    case R::HandshakeFailed:
        return QStringLiteral("Negoziazione TLS con ") + remoteIP +
               QStringLiteral(" fallita, connessione chiusa (") + detail + u')';
    case R::DataSessionNotResumed:
        // What the operator can tell the agent: the device's program cannot do protected data
        // connections here.
        return QStringLiteral("Connessione dati di ") + agentCode +
               QStringLiteral(" rifiutata: il dispositivo non riprende la sessione TLS; usare PROT C o "
                              "un programma che la riprenda");
    case R::DataHandshakeFailed:
        return QStringLiteral("Negoziazione TLS della connessione dati con ") + remoteIP +
               QStringLiteral(" fallita (") + detail + u')';
    }
    return {};
}

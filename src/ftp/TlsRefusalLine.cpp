#include "TlsRefusalLine.h"

#include "LoginName.h"

QString TlsRefusalLine(const QString& remoteIP, ftpd::TlsRefusal refusal, const QString& detail)
{
    using R = ftpd::TlsRefusal;
    switch (refusal) {
    case R::LoginWithoutTls:
        return QStringLiteral("Login di ") + LoginName::AgentCode(detail) + QStringLiteral(" da ") +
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
        return QStringLiteral("Connessione dati da ") + remoteIP +
               QStringLiteral(" rifiutata: non riprende la sessione TLS della connessione di controllo");
    case R::DataHandshakeFailed:
        return QStringLiteral("Negoziazione TLS della connessione dati con ") + remoteIP +
               QStringLiteral(" fallita (") + detail + u')';
    }
    return {};
}

#include "StartFailureText.h"

#include "PortHolder.h"

#include "ftpd/FtpError.h"
#include "util/Guard.h"
#include "util/VbNumber.h"

namespace StartFailureText {

namespace {

QString PortInUse(quint16 port)
{
    const std::optional<PortHolder> holder = PortHolder::Find(port);
    QString who = QStringLiteral("un altro programma");
    if (holder && !holder->program.isEmpty())
        who = QStringLiteral("%1 (pid %2)").arg(holder->program).arg(holder->pid);
    else if (holder && !holder->user.isEmpty())
        who = QStringLiteral("un programma dell'utente %1").arg(holder->user);
    return QStringLiteral("La porta %1 è già occupata da %2: chiudere quel programma o indicare un'altra "
                          "porta in Settings (\"FTP Port\")")
        .arg(port)
        .arg(who);
}

} // namespace

QStringList Lines(const std::exception_ptr& failure, const QString& portText, const QString& bindIP)
{
    const int port = LeadingInteger(portText);
    const QString address = bindIP.isEmpty() ? QStringLiteral("tutti gli indirizzi") : bindIP;
    try {
        std::rethrow_exception(failure);
    } catch (const ftpd::FtpError& e) {
        switch (e.reason()) {
        case ftpd::FtpError::Reason::InvalidPort:
            return {QStringLiteral("\"%1\" non è una porta: indicare in Settings (\"FTP Port\") un numero "
                                   "da 1 a 65535")
                        .arg(portText)};
        case ftpd::FtpError::Reason::PortInUse:
            return {PortInUse(static_cast<quint16>(port))};
        case ftpd::FtpError::Reason::PermissionDenied:
            return {QStringLiteral("Manca il permesso di usare la porta %1 (le porte sotto 1024 sono "
                                   "riservate): indicare in Settings (\"FTP Port\") una porta da 1024 in "
                                   "su, o farsi concedere la porta dall'amministratore (man velmaris)")
                        .arg(port)};
        case ftpd::FtpError::Reason::AddressNotAvailable:
            return {QStringLiteral("L'indirizzo \"%1\" di FtpBindIP (Velmaris.ini, sezione General) non è "
                                   "di questo computer: correggerlo, o toglierlo per ascoltare su tutti gli "
                                   "indirizzi")
                        .arg(bindIP)};
        case ftpd::FtpError::Reason::Other:
            break;
        }
        return {QStringLiteral("Errore imprevisto in ascolto su %1, porta %2").arg(address).arg(port),
                QStringLiteral("Dettaglio: ") + QString::fromUtf8(e.what())};
    } catch (...) {
    }
    QStringList lines{QStringLiteral("Errore imprevisto all'avvio del server FTP")};
    const QString reason = FailureReason(failure);
    if (!reason.isEmpty())
        lines.append(QStringLiteral("Dettaglio: ") + reason);
    return lines;
}

} // namespace StartFailureText

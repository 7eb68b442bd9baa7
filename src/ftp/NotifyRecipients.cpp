#include "NotifyRecipients.h"

#include <QProcess>

#include <stdexcept>

void NotifyRecipients(const QStringList& recipients, const QString& message)
{
    static const QString messenger = QStringLiteral("sent");
    for (const QString& recipient : recipients) {
        if (recipient.isEmpty())
            return;
        if (!QProcess::startDetached(messenger, {QStringLiteral("/u:") + recipient, message}))
            throw std::runtime_error("impossibile avviare il programma di messaggi \"sent\"");
    }
}

#include "UnpackRecovery.h"

#include "DataPacket.h"
#include "MailboxQueues.h"

#include "host/HostContext.h"

#include <QDir>

void RecoverInterruptedUnpackings(HostContext& context, MailboxQueues& queues, const QString& usersPath)
{
    if (usersPath.isEmpty())
        return;
    const QStringList mailboxes = QDir(usersPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : mailboxes) {
        const QString mailbox = usersPath + u'/' + name;
        if (!DataPacket::HasInterrupted(mailbox))
            continue;
        queues.Run(
            mailbox, [mailbox] { return DataPacket::RecoverInterrupted(mailbox); },
            [&context, name](const JobOutcome<UnpackStaging::Recovered>& recovered) {
                for (const QString& line : recovered.value.lines)
                    context.LogLine(line);
                QStringList failures = recovered.value.failures;
                if (!recovered.error.isEmpty())
                    failures.append(recovered.error);
                for (const QString& failure : failures)
                    context.LogLine(QStringLiteral("Errore ") + name + QStringLiteral(": ") + failure);
                if (!failures.isEmpty())
                    context.TrayAlert(name + QStringLiteral(": Sincronizzazione errata"));
            });
    }
}

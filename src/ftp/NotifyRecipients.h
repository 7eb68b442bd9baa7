#pragma once

#include <QString>
#include <QStringList>

// Sends message to the recipients in list order through the messenger "sent", one run per
// recipient with "/u:" + recipient and the message as two separate arguments, without waiting.
// The list ends at its first empty entry. A messenger that cannot be started throws
// std::runtime_error and the recipients after it get nothing.
void NotifyRecipients(const QStringList& recipients, const QString& message);

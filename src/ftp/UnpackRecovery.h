#pragma once

#include <QString>

class HostContext;
class MailboxQueues;

// At start: every mailbox under usersPath in which the host was ended while unpacking a packet
// gets that unpacking finished (its last move was made) or rolled back (it was not), ahead of any
// other work of that mailbox; what was done is logged, what could not be done alerts.
void RecoverInterruptedUnpackings(HostContext& context, MailboxQueues& queues, const QString& usersPath);

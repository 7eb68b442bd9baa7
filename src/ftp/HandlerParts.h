#pragma once

class BusyHolder;
class HostContext;
class MailboxQueues;
class PacketCache;
class ReceivingMarks;
class SessionNotes;

// The parts of the FTP service that the transfer and reply handlers both work with.
struct HandlerParts
{
    HostContext& context;
    MailboxQueues& queues;
    PacketCache& packets;
    ReceivingMarks& receiving;
    SessionNotes& notes;
    BusyHolder& busy;
};

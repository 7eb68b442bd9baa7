#pragma once

#include "agents/MailboxPaths.h"

#include <QString>

// A device's login name, parsed once: the agent code is the name less a final "/IMG" (the
// device asks for the images) or "/OUT" (its upload goes to the outbox), the suffix matched in
// any letter case. Once the password is right it also carries the agent's mailbox.
struct AgentLogin
{
    enum class Suffix
    {
        None,
        Out,
        Images
    };

    QString name; // as the device typed it
    QString code; // as the device typed it, less the suffix
    Suffix suffix = Suffix::None;
    // The mailbox of the agent's stored code, whatever letter case the device typed; set once
    // the password is right.
    MailboxPaths mailbox;

    static AgentLogin Parse(const QString& login);
};

#pragma once

#include <QString>

// One row of table Users as the host reads it. Password holds the stored hash (see PasswordHash),
// null when the field is null; Flags is empty when the field is null.
struct AgentRecord
{
    QString Agente;
    QString Password;
    QString Nome;
    QString Flags;
};

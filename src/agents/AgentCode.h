#pragma once

#include <QString>

// The agent code names the agent's mailbox folder under UsersPath as it stands, so a code that
// would step out of UsersPath, name UsersPath itself or hold characters no folder name should
// carry is refused before anything is stored or created.
// Returns an empty text for an acceptable code, otherwise the reason for the operator.
QString AgentCodeProblem(const QString& code);

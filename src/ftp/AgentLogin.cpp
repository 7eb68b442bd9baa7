#include "AgentLogin.h"

AgentLogin AgentLogin::Parse(const QString& login)
{
    AgentLogin parsed;
    parsed.name = login;
    if (login.endsWith(u"/IMG", Qt::CaseInsensitive))
        parsed.suffix = Suffix::Images;
    else if (login.endsWith(u"/OUT", Qt::CaseInsensitive))
        parsed.suffix = Suffix::Out;
    parsed.code = parsed.suffix == Suffix::None ? login : login.left(login.size() - 4);
    return parsed;
}

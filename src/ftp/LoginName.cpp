#include "LoginName.h"

namespace LoginName {

namespace {
bool EndsWithSuffix(const QString& login, QStringView suffix)
{
    return login.endsWith(suffix, Qt::CaseInsensitive);
}
} // namespace

QString AgentCode(const QString& login)
{
    if (EndsWithSuffix(login, u"/IMG") || EndsWithSuffix(login, u"/OUT"))
        return login.left(login.size() - 4);
    return login;
}

bool IsImageLogin(const QString& login)
{
    return EndsWithSuffix(login, u"/IMG");
}

bool IsOutLogin(const QString& login)
{
    return EndsWithSuffix(login, u"/OUT");
}

} // namespace LoginName

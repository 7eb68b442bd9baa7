#pragma once

#include "util/Guard.h"

#include <QString>

#include <utility>

class HostContext;

// The activity log, as the guard of the FTP service writes to it.
GuardLog FtpLog(HostContext& context);

// Runs body where Qt or the FTP engine called the host's FTP code; a failure is logged "Errore FTP:
// <reason>", or "Errore FTP imprevisto" when nothing says why, and false returned.
template <typename Body> bool RunFtpGuarded(const GuardLog& log, Body&& body) noexcept
{
    return RunGuarded(log, QStringLiteral("Errore FTP"), std::forward<Body>(body),
                      QStringLiteral("imprevisto"));
}

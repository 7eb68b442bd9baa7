#include "FtpGuard.h"

#include "host/HostContext.h"

GuardLog FtpLog(HostContext& context)
{
    return [&context](const QString& line) { context.LogLine(line); };
}

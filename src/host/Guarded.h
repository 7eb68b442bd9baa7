#pragma once

#include "host/HostContext.h"
#include "util/Guard.h"

#include <utility>

// Runs the body of a slot, timer or event handler so that no exception reaches the event loop:
// whatever escapes is logged with the handler's name.
template <typename Body> void RunGuarded(HostContext& context, const char* handler, Body&& body) noexcept
{
    RunGuarded([&context](const QString& line) { context.LogLine(line); },
               QStringLiteral("Errore in ") + QString::fromLatin1(handler), std::forward<Body>(body));
}

#pragma once

#include "host/HostContext.h"
#include "util/ObjectError.h"

#include <exception>
#include <utility>

// Runs the body of a slot, timer or event handler so that no exception reaches the event loop:
// whatever escapes is logged with the handler's name.
template <typename Body> void RunGuarded(HostContext& context, const char* handler, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const ObjectError& e) {
        context.LogLine(
            QStringLiteral("Errore in %1: %2").arg(QString::fromLatin1(handler), e.description()));
    } catch (const std::exception& e) {
        context.LogLine(QStringLiteral("Errore in %1: %2")
                            .arg(QString::fromLatin1(handler), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        context.LogLine(QStringLiteral("Errore in %1").arg(QString::fromLatin1(handler)));
    }
}

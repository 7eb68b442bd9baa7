#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

using GuardLog = std::function<void(const QString&)>;

// The reason of what was thrown: ObjectError's description, std::exception's what(), or empty.
QString FailureReason(const std::exception_ptr& failure);

// Runs body; whatever escapes is logged as "<label>: <reason>" (or "<label> <unknownSuffix>" when
// the reason is not known, just "<label>" without a suffix) and false is returned. Never throws:
// this is what stands between a handler and the event loop or a thread's end.
template <typename Body>
bool RunGuarded(const GuardLog& log, const QString& label, Body&& body,
                const QString& unknownSuffix = {}) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        try {
            const QString reason = FailureReason(std::current_exception());
            if (!log)
                return false;
            if (!reason.isEmpty())
                log(label + QStringLiteral(": ") + reason);
            else
                log(unknownSuffix.isEmpty() ? label : label + QLatin1Char(' ') + unknownSuffix);
        } catch (...) {
            // The log itself failed: nothing is left to tell it to.
        }
        return false;
    }
}

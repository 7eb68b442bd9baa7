#pragma once

#include <QString>

// A desktop run needs a display. Without one Qt ends the program with its own English abort; we
// say in Italian what to do instead (exit code NoDisplayExitCode).
namespace DisplayCheck {

constexpr int NoDisplayExitCode = 2;

// The message for a start without any display to open, empty when there may be one: DISPLAY or
// WAYLAND_DISPLAY is set, or QT_QPA_PLATFORM chooses the platform.
QString MissingDisplayText();

// For a display that is named but cannot be opened: until the returned guard is destroyed, Qt's
// failure to load a platform ends the program with the same message instead of an abort.
class PlatformFailureGuard final
{
public:
    PlatformFailureGuard();
    ~PlatformFailureGuard();
    PlatformFailureGuard(const PlatformFailureGuard&) = delete;
    PlatformFailureGuard& operator=(const PlatformFailureGuard&) = delete;
};

} // namespace DisplayCheck

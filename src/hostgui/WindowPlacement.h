#pragma once

#include <QList>
#include <QRect>

#include <cstdint>

class QWidget;

// The main window's placement in the settings store (group "Init": "WindowLeft", "WindowTop",
// "WindowWidth", "WindowHeight"); another window keeps its own the same way in a group of its own.
// The store may be hand-edited or come from another machine, so what is read back is kept on one
// of this desktop's screens.
namespace WindowPlacement {

// The placement to restore for a window now at `current`: each stored edge read as a number (a
// missing key keeps the current value), then kept on a screen (OnScreen).
QRect Restored(const QRect& current, const QSize& minimum, const char* group = "Init");

// Saves a normal window's position and size.
void Save(const QRect& geometry, const char* group = "Init");

// A window's placement restored from group, and saved there when the window is in its normal
// state (a minimised, maximised or full-screen window keeps what was saved before).
void RestoreWindow(QWidget& window, const char* group = "Init");
void SaveWindow(const QWidget& window, const char* group = "Init");

// The wanted rectangle moved and shrunk as little as needed to lie whole within one screen's
// available area: the screen it overlaps most, or the first (the primary) when it overlaps none.
// A size below `minimum` becomes `minimum` (as far as the screen allows). Without screens the
// rectangle is only brought into range.
QRect OnScreen(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
               const QList<QRect>& screens, const QSize& minimum);

} // namespace WindowPlacement

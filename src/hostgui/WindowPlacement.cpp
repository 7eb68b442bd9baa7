#include "hostgui/WindowPlacement.h"

#include "util/VbNumber.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

QSettings Store()
{
    return QSettings(QStringLiteral("Velmaris"), QStringLiteral("Velmaris"));
}

QString Key(const char* group, const char* name)
{
    return QString::fromLatin1(group) + u'/' + QString::fromLatin1(name);
}

// Overlap in 64 bits: a stored edge near the 32-bit limit plus a width does not fit in an int.
std::int64_t Overlap(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
                     const QRect& screen)
{
    const std::int64_t w = std::min<std::int64_t>(left + width, screen.x() + std::int64_t{screen.width()}) -
                           std::max<std::int64_t>(left, screen.x());
    const std::int64_t h = std::min<std::int64_t>(top + height, screen.y() + std::int64_t{screen.height()}) -
                           std::max<std::int64_t>(top, screen.y());
    return (w > 0 && h > 0) ? w * h : 0;
}

int Clamp(std::int64_t value, std::int64_t low, std::int64_t high)
{
    return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

} // namespace

QRect OnScreen(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
               const QList<QRect>& screens, const QSize& minimum)
{
    width = std::max<std::int64_t>(width, minimum.width());
    height = std::max<std::int64_t>(height, minimum.height());
    if (screens.isEmpty()) {
        constexpr std::int64_t limit = QWIDGETSIZE_MAX;
        return QRect(Clamp(left, -limit, limit), Clamp(top, -limit, limit), Clamp(width, 1, limit),
                     Clamp(height, 1, limit));
    }
    QRect screen = screens.first();
    std::int64_t best = 0;
    for (const QRect& candidate : screens) {
        const std::int64_t overlap = Overlap(left, top, width, height, candidate);
        if (overlap > best) {
            best = overlap;
            screen = candidate;
        }
    }
    const int w = Clamp(width, 1, screen.width());
    const int h = Clamp(height, 1, screen.height());
    return QRect(Clamp(left, screen.x(), std::int64_t{screen.x()} + screen.width() - w),
                 Clamp(top, screen.y(), std::int64_t{screen.y()} + screen.height() - h), w, h);
}

QRect Restored(const QRect& current, const QSize& minimum, const char* group)
{
    const QSettings store = Store();
    // A missing key keeps the current value; text is read by its leading number.
    const auto read = [&](const char* key, int value) -> std::int64_t {
        return LeadingInteger(store.value(Key(group, key), QString::number(value)).toString());
    };
    // The primary screen comes first.
    QList<QRect> screens;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (const QScreen* screen : all)
        screens.append(screen->availableGeometry());
    return OnScreen(read("WindowLeft", current.x()), read("WindowTop", current.y()),
                    read("WindowWidth", current.width()), read("WindowHeight", current.height()), screens,
                    minimum);
}

void Save(const QRect& geometry, const char* group)
{
    QSettings store = Store();
    store.setValue(Key(group, "WindowLeft"), QString::number(geometry.x()));
    store.setValue(Key(group, "WindowTop"), QString::number(geometry.y()));
    store.setValue(Key(group, "WindowWidth"), QString::number(geometry.width()));
    store.setValue(Key(group, "WindowHeight"), QString::number(geometry.height()));
}

void RestoreWindow(QWidget& window, const char* group)
{
    const QRect placement = Restored(QRect(window.pos(), window.size()), window.minimumSizeHint(), group);
    window.move(placement.topLeft());
    window.resize(placement.size());
}

void SaveWindow(const QWidget& window, const char* group)
{
    if (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    Save(QRect(window.pos(), window.size()), group);
}

} // namespace WindowPlacement

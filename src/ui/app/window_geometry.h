#pragma once
// Where the main window goes on the screens there are: a pure rule over the
// screens' available areas (logical pixels, the panels and docks left out),
// so that it can be tried on any table of screens without a display.
#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace morvane::ui {

struct WindowSizes {
    QSize design;   // the size the window is drawn for
    QSize minimum;  // the smallest size that keeps every control reachable
};

// Share of a screen's available area the first size may take, in tenths
// (the rest leaves room for the window's frame and shows it is a window).
inline constexpr int FIRST_SIZE_TENTHS = 9;

// The window's geometry on `screens` (each one's available area; `home` is
// the index of the screen the window opens on, usually the one under the
// pointer).
//   - Without `saved`: the design size, limited to 90 % of the home screen's
//     area but never below the minimum, centred on that screen.
//   - With `saved` (a geometry the window had): kept as it is while it lies
//     wholly on one screen; otherwise it goes to the screen it overlaps most
//     (the home screen when it overlaps none, as when its screen is gone),
//     shrunk to that screen's area (not below the minimum) and moved just
//     far enough to lie on it, or centred there when it overlapped nothing.
// A screen smaller than the minimum gets the minimum at its top-left corner,
// so that the title bar stays within reach. No screens: the design size at
// the origin, or `saved` as it is.
QRect place_window(const QList<QRect>& screens, int home, const WindowSizes& sizes,
                   const std::optional<QRect>& saved = std::nullopt);

}  // namespace morvane::ui

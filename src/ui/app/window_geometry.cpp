/*
 * Computes the main window's rectangle from plain rectangles alone, with no display needed. A
 * first placement takes the design size, fits it into nine tenths of the home screen and centres
 * it there. A saved geometry is either kept as it is or moved onto the screen it overlaps most, or
 * onto the home screen when it overlaps none. The helpers above place_window limit a size to some
 * room and move a position into an area, one axis at a time.
 */
#include "ui/app/window_geometry.h"

#include <algorithm>

namespace morvane::ui {

namespace {

// The area is returned as long long because width times height can exceed int on very large
// rectangles.
long long overlap(const QRect& a, const QRect& b) {
    const QRect both = a & b;
    return both.isEmpty() ? 0 : static_cast<long long>(both.width()) * both.height();
}

// `size` limited to `room`, never below `minimum`.
QSize fit_size(const QSize& size, const QSize& room, const QSize& minimum) {
    return {std::max(minimum.width(), std::min(size.width(), room.width())),
            std::max(minimum.height(), std::min(size.height(), room.height()))};
}

// One side of a rect starting at `at`, `length` long, moved just far enough
// to lie within [from, from + room); one too long starts at `from`.
int clamp_into(int at, int length, int from, int room) {
    // The upper bound is where the far edge meets the area's end: at 1900, length 800, from 0,
    // room 1920 gives 1120; a length of 2500 makes the bound negative, so max() starts it at from.
    return std::clamp(at, from, std::max(from, from + room - length));
}

QPoint moved_into(const QPoint& at, const QSize& size, const QRect& area) {
    return {clamp_into(at.x(), size.width(), area.left(), area.width()),
            clamp_into(at.y(), size.height(), area.top(), area.height())};
}

QPoint centred(const QSize& size, const QRect& area) {
    // Centring first and then clamping puts a size larger than the area at its top-left corner.
    return moved_into(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                      size, area);
}

}  // namespace

QRect place_window(const QList<QRect>& screens, int home, const WindowSizes& sizes, const std::optional<QRect>& saved) {
    const bool have_saved = saved && saved->isValid();
    if (screens.isEmpty()) return have_saved ? *saved : QRect(QPoint(0, 0), sizes.design);
    // An out-of-range home falls back to the nearest screen: index 5 with two screens uses screen
    // 1, and a negative index uses screen 0.
    const QRect& home_area = screens[std::clamp(home, 0, static_cast<int>(screens.size()) - 1)];
    if (!have_saved) {
        // On a 1920×1080 area the share is 1728×972.
        const QSize share(home_area.width() * FIRST_SIZE_TENTHS / 10, home_area.height() * FIRST_SIZE_TENTHS / 10);
        const QSize size = fit_size(sizes.design, share, sizes.minimum);
        return {centred(size, home_area), size};
    }
    if (std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(*saved); })) return *saved;
    const QRect* best = nullptr;
    long long most = 0;
    for (const QRect& s : screens)
        if (const long long o = overlap(s, *saved); o > most) {
            most = o;
            best = &s;
        }
    const QRect& area = best ? *best : home_area;
    const QSize size = fit_size(saved->size(), area.size(), sizes.minimum);
    return {best ? moved_into(saved->topLeft(), size, area) : centred(size, area), size};
}

}  // namespace morvane::ui

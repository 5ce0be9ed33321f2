#pragma once
// The icon set. Every icon is addressed by a short kind name ("play", "trash",
// "chevron_down"...). Most kinds are vector drawings on a 24-unit grid; five
// come from PNG masks in the assets folder and are re-tinted; four are SVG
// glyphs (icons_svg). Icons are made on the GUI thread only.
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <map>

#include "look/theme.h"

namespace morvane::look {

// Colour value that paints with the AI_STOPS gradient (names no colour).
inline constexpr const char* AI = "ai-gradient";

// The colour argument of the icon functions: "#rrggbb" text, a colour, or AI.
class Tint {
public:
    Tint(const char* text);
    Tint(const QString& text);
    Tint(const QColor& color);
    Tint(Qt::GlobalColor color) : Tint(QColor(color)) {}

    bool is_ai() const { return _ai; }
    const QColor& color() const { return _color; }
    // The colour as text ("#rrggbb", "#aarrggbb" when translucent, or AI).
    QString text() const;
    // Brush for a square of `size` units: solid, or the diagonal gradient.
    QBrush brush(double size) const;

private:
    bool _ai = false;
    QColor _color;
};

// Kinds drawn from PNG masks, and their file names.
const std::map<QString, QString>& PNG_ICONS();
// Share of the icon square that a PNG kind's picture fills.
double PNG_FILL(const QString& kind);

// One icon of `size` logical pixels, at the drawing density. `filled` picks
// the "_on" mask of a PNG kind and the filled "heart"; `dy` moves the picture
// down by that many logical pixels. Unknown kinds give a transparent pixmap.
QPixmap pixmap(const QString& kind, const Tint& colour = Tint(TEXT_DIM), int size = 20, bool filled = false,
               double dy = 0.0);

// Icon with every mode and state: normal in `colour`; under the pointer and
// selected the on-kind in TEXT; checked the on-kind in ACCENT; disabled in
// "#3b4356".
QIcon icon(const QString& kind, const Tint& colour = Tint(TEXT_DIM), int size = 20);

// The application logo on a square of `size` logical pixels.
QPixmap app_logo(int size = 56);

// The gradient brush behind the AI colour, from (0, 0) to (size, size).
QBrush ai_brush(double size);

// Drawing density: the highest device-pixel ratio among the screens, rounded
// up, never below 2; 2 without a GUI application.
int _dpr();

// Folder of the PNG masks: share/morvane/assets beside the program, or the
// source tree's for a program run from the build folder; empty text (and one
// warning) when there is none.
QString _assets_dir();

// A PNG kind tinted, cached by (kind, colour, size, shift, density).
QPixmap _png_pixmap(const QString& kind, const Tint& colour, int size, double dy = 0.0);

// Number of PNG pixmaps cached so far (for tests of the cache keying).
int _png_cache_size();

}  // namespace morvane::look

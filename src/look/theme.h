#pragma once
// The program's one look: named colours, named sizes and the application-wide
// style sheet built from them. Widgets that paint themselves take their
// colours from the same names. No widget code lives here: this module works
// with Qt Gui alone.
#include <QString>
#include <array>
#include <utility>

namespace morvane::look {

// ---- Colours ("#rrggbb") ---------------------------------------------------

inline constexpr const char* BG = "#1e1e1e";               // window body, bottom bar, dialogs
inline constexpr const char* PANEL = "#232325";            // side columns, message boxes
inline constexpr const char* PANEL_2 = "#2c2c2e";          // menus, tooltips, pop-ups
inline constexpr const char* TOOLBAR = "#282828";          // top bar, never darker than BG
inline constexpr const char* STROKE = "#48484a";           // tick-box border, hovered boxes
inline constexpr const char* STROKE_STRONG = "#78787d";    // strong border
inline constexpr const char* STROKE_SOFT = "#333335";      // 1 px separators
inline constexpr const char* TEXT = "#ffffff";             // main text
inline constexpr const char* TEXT_DIM = "#a1a1a6";         // secondary text, default icon colour
inline constexpr const char* TEXT_FAINT = "#959599";       // tertiary and disabled text
inline constexpr const char* ACCENT = "#645cff";           // selections, primary, checked, focus
inline constexpr const char* ACCENT_TEXT = "#8e82ff";      // accent as a text colour
inline constexpr const char* ACCENT_HOVER = "#7d70ff";     // primary button under the pointer
inline constexpr const char* ACCENT_DIM = "#4b3fd6";       // primary button pressed
inline constexpr const char* ACCENT_RGB = "100, 92, 255";  // for "rgba(ACCENT_RGB, a)"
inline constexpr const char* AMBER = "#daad09";            // notices, IN/OUT, active non-selection
inline constexpr const char* AMBER_BG = "#3a2f00";         // dark amber ground
inline constexpr const char* GREEN = "#30d158";            // "ok"
inline constexpr const char* RED = "#ff453a";              // "bad", record marks in icons
inline constexpr const char* TRACK = "#48484a";            // painted tracks
inline constexpr const char* TRACK_BG = "#151517";         // timeline strip ground
inline constexpr const char* IN_OUT = AMBER;               // IN/OUT marks
// Stops of the multicolour gradient behind the icon colour `AI`.
inline constexpr std::array<std::pair<double, const char*>, 4> AI_STOPS{
    {{0.0, "#ffb03a"}, {0.34, "#ff5f8f"}, {0.68, "#a86bff"}, {1.0, "#3fb6ff"}}};
inline constexpr const char* AI_SOLID = "#c06bff";  // one-colour stand-in for that gradient

// ---- Sizes (pixels) --------------------------------------------------------

inline constexpr std::array<int, 5> SPACE{4, 8, 12, 16, 24};
inline constexpr int RADIUS_TINY = 4;        // chips, tick boxes
inline constexpr int RADIUS_SMALL = 6;       // buttons, fields
inline constexpr int RADIUS = 8;             // cards
inline constexpr int RADIUS_BIG = 12;        // toast
inline constexpr int PAD = 16;               // outer padding of columns and dialogs
inline constexpr int GAP = 12;               // between blocks
inline constexpr int TIGHT = 8;              // inside a block
inline constexpr int BAR_H = 52;             // top bar height
inline constexpr int SIDE_ROW_H = 29;        // side-column rows, preference sidebar items
inline constexpr int CTRL_H = 28;            // ordinary buttons and combo boxes set in code
inline constexpr int CTRL_H_BIG = 34;        // big footer buttons
inline constexpr int LAYER_SCROLL_MIN = 40;  // least height of a right-hand layer's scrolling part

// ---- Images and the sheet ----------------------------------------------------

// Writes the 42 x 42 white tick image ("morvane-ui/tick.png" in the system
// temporary folder) and answers its path with forward slashes, or empty text
// on failure.
QString _tick_png();

// The tick image's path, made once on first use; empty when it could not be
// written (checked tick boxes then show the accent fill alone).
const QString& TICK();

// The application style sheet, built once on first use. Install it followed by
// _combo_arrow_qss().
const QString& QSS();

// The sheet for a given tick path (empty: no tick image). QSS() is this with TICK().
QString build_qss(const QString& tick_path);

// One more rule giving every combo box its drop-down arrow: renders the icon
// "chevron_down" at 10 px in TEXT_DIM to "combo-arrow.png" in the cache folder
// (created if missing). Empty text on any failure. Needs a GUI application.
QString _combo_arrow_qss();
// The same, writing into `folder` (which must exist).
QString _combo_arrow_qss_in(const QString& folder);

}  // namespace morvane::look

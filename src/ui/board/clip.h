#pragma once
// One GIF kept on the clip board for the rest of the run, and the board's
// fixed sizes. The window keeps its entries oldest first; the panel shows
// them newest first.
#include <QString>
#include <QtGlobal>

#include "ui/widgets/board_drag.h"

namespace morvane::board {

inline constexpr int MAX_ITEMS = 25;    // most entries the window keeps
inline constexpr int MIN_TILE = 72;     // narrowest tile, px
inline constexpr int MAX_TILE = 260;    // widest tile, px
inline constexpr int DEFAULT_COLS = 3;  // grid columns at start
// Marker type of a drag out of the board (defined beside the video view,
// which refuses drops that carry it).
using ui::BOARD_DRAG;

struct Clip {
    QString path;     // the GIF, inside the cache folder
    QString name;     // file name shown under the tile
    qint64 size = 0;  // bytes when recorded
    QString spec;     // one line describing the GIF ("720p · 12,5 fps · 3,2 s")
};

}  // namespace morvane::board

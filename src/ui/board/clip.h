#pragma once
// One GIF kept on the clip board for the rest of the run, and the board's
// fixed sizes. The window keeps its entries oldest first; the panel shows
// them newest first.
#include <QString>
#include <QtGlobal>

namespace morvane::board {

inline constexpr int MAX_ITEMS = 25;     // most entries the window keeps
inline constexpr int MIN_TILE = 72;      // narrowest tile, px
inline constexpr int MAX_TILE = 260;     // widest tile, px
inline constexpr int DEFAULT_COLS = 3;   // grid columns at start
// Marker type of a drag out of the board: the video view refuses drops that
// carry it, so a board GIF dropped on the preview is not opened as a video.
inline constexpr char BOARD_DRAG[] = "application/x-morvane-board-clip";

struct Clip {
    QString path;   // the GIF, inside the cache folder
    QString name;   // file name shown under the tile
    qint64 size = 0;  // bytes when recorded
    QString spec;   // one line describing the GIF ("720p · 12,5 fps · 3,2 s")
};

}  // namespace morvane::board

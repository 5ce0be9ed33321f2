#pragma once
// The marker type of a drag that starts on the clip board. The board puts it
// on every drag out; the video view refuses drops that carry it, so a board GIF
// dropped on the preview is not opened as a video.

namespace morvane::ui {

inline constexpr char BOARD_DRAG[] = "application/x-morvane-board-clip";

}  // namespace morvane::ui

#pragma once
// Pointers to the window's parts, filled by the window as it builds its tree
// and handed to every controller by reference. A controller reads them when
// it acts (never in its constructor, which runs before the tree exists) and
// calls downward through them; it reports upward by its own signals, which
// the window wires in _wire().
class QMainWindow;

namespace morvane::ui {

class AdjustColumn;
class BoardFlow;
class Chrome;
class Columns;
class ExportFlow;
class MediaFeed;
class Menus;
class Overlays;
class Playback;
class SettingsColumn;
class Timeline;
class TrimHistory;
class UpdateFlow;
class VideoView;

struct WindowParts {
    QMainWindow* window = nullptr;
    VideoView* view = nullptr;
    Timeline* timeline = nullptr;
    Chrome* chrome = nullptr;
    Overlays* overlays = nullptr;
    Playback* playback = nullptr;
    MediaFeed* feed = nullptr;
    TrimHistory* history = nullptr;
    ExportFlow* exports = nullptr;
    BoardFlow* board = nullptr;
    Columns* columns = nullptr;
    Menus* menus = nullptr;
    UpdateFlow* updates = nullptr;
    SettingsColumn* settings_col = nullptr;  // the export settings column, once it exists
    AdjustColumn* adjust = nullptr;          // the adjust column, once it exists
};

}  // namespace morvane::ui

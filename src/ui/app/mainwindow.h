#pragma once
// The program's one window: a shell that builds the widget tree, owns the open
// clip's record and one controller per subject, wires every signal in _wire()
// and runs the few flows that cross subjects (the event filter, resizing,
// closing and the quit clean-up).
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/app/adjust_column.h"
#include "ui/app/session.h"
#include "ui/app/settings_column.h"
#include "ui/board/board.h"

class QLabel;
class QSplitter;

namespace morvane::board {
class ClipboardPanel;
}
namespace morvane::media {
class ClipReader;
class DecodeCheck;
}  // namespace morvane::media
class QStackedWidget;
class QFrame;

namespace morvane::ui {

class BoardFlow;
class Chrome;
class Columns;
class ExportFlow;
class MediaFeed;
class Menus;
class Overlays;
class Playback;
class PrefsDialog;
class ReversePlayer;
class AdjustColumn;
class SettingsColumn;
class TrimHistory;
class UpdateFlow;
class _ChongDai;
class Timeline;
class VideoView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The design size: the first size wherever 90 % of the screen holds it
    // (window_geometry.h places the window on smaller screens).
    static constexpr int INITIAL_W = 1560;
    static constexpr int INITIAL_W_FETCH = 1320;  // with the link-download feature
    static constexpr int INITIAL_H = 900;
    // Small enough for a 1280×720 screen (logical pixels) with its panel and
    // the window's title bar, every control still within reach.
    static constexpr int MIN_W = 1040;
    static constexpr int MIN_H = 600;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opening a clip: the file and its frame times are read on a worker while
    // the status chip says so; the rest follows on this thread (load.cpp).
    // `range` (IN, OUT), when given, is put on the clip once it is read (a
    // relaunch reopening its clip); a failed read changes nothing at all.
    void load(const QString& path, std::optional<std::pair<int, int>> range = std::nullopt);
    // The open dialog (File menu, Ctrl+O): a chosen path is loaded.
    void open_dialog();
    // The open dialog's question: the chosen path, or empty text. Tests
    // replace it.
    std::function<QString(QWidget* parent, const QString& title, const QString& dir, const QString& filter)>
        _ask_open_path;
    // A clip is being read (the reading job still runs).
    bool reading() const { return _reader != nullptr; }
    // A file dropped on the video view or the timeline.
    void _tha_vao_khung(const QString& path);
    // The status chip (see Chrome::set_status).
    void set_status(const QString& text, const QString& tone = QStringLiteral("busy"));
    void toast(const QString& text, int msec = 2200);
    // Fits the clip name into the clip strip.
    void _place_overlay();
    // The one quit sequence of the window: cancels every running job (export,
    // proxy, thumbnails, reverse cache, decode engine, update, reading) without
    // waiting, then runs the quit clean-up. Used by the close (Ctrl+Q), the
    // start-up's ending, the termination signals and a window destroyed under
    // the program; it tolerates running again.
    void shutdown();
    // Every step tolerates having run before: the shutdown runs it, and the
    // application's aboutToQuit runs it again.
    void _cleanup_on_quit();

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Brings the window back wholly onto a screen when it no longer lies on
    // one (a screen was unplugged or its free area shrank); a window that
    // still fits, a maximised or a full-screen one is left as it is.
    void _keep_on_screen();

    ClipSession& session() { return _s; }
    const QString& preview_path() const { return _preview_path; }

    // The preferences dialog on the session as it is now, wired to the
    // window; show_prefs runs one modally on `page` ("out", "about", …).
    std::unique_ptr<PrefsDialog> make_prefs();
    void show_prefs(const QString& page = QStringLiteral("out"));

    Chrome& chrome() const { return *_chrome; }
    Overlays& overlays() const { return *_overlays; }
    Playback& playback() const { return *_playback; }
    ReversePlayer& reverse_player() const { return *_reverse; }
    MediaFeed& feed() const { return *_feed; }
    TrimHistory& history() const { return *_history; }
    ExportFlow& exports() const { return *_exports; }
    BoardFlow& board() const { return *_board; }
    Columns& columns() const { return *_columns; }
    Menus& menus() const { return *_menus; }
    UpdateFlow& updates() const { return *_updates; }

    VideoView* video_view() const;
    Timeline* timeline() const;
    QWidget* centre_column() const { return _khung_xem; }
    QWidget* left_column() const;
    QWidget* right_column() const;
    QWidget* side_column() const;
    QWidget* grade_column() const;
    SettingsColumn& settings_column() const { return *_side_col; }
    AdjustColumn& adjust_column() const { return *_grade_col; }
    QWidget* board_panel() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void _build_tree();
    QWidget* _build_page();
    void _build_controllers();
    void _wire();
    // The second half of load, once the file is read.
    void _on_clip_read(const std::shared_ptr<media::ClipReader>& job);
    void _on_read_failed(const QString& text);
    // The decoder shows nothing of the open clip: tell the user, close it.
    void _on_no_picture(const QString& path);
    void _close_clip();

    ClipSession _s;
    std::shared_ptr<media::ClipReader> _reader;        // the clip being read, if any
    std::optional<std::pair<int, int>> _reader_range;  // the range load was given for it
    std::shared_ptr<media::DecodeCheck> _check;        // asking the decoder why it shows nothing
    QString _preview_path;

    Chrome* _chrome;
    Playback* _playback = nullptr;
    ReversePlayer* _reverse = nullptr;
    MediaFeed* _feed = nullptr;
    TrimHistory* _history = nullptr;
    ExportFlow* _exports = nullptr;
    BoardFlow* _board = nullptr;
    Menus* _menus = nullptr;
    UpdateFlow* _updates = nullptr;
    Columns* _columns = nullptr;
    Overlays* _overlays = nullptr;

    QPointer<QWidget> _central;
    QPointer<QStackedWidget> _pages;
    QPointer<QSplitter> _body;
    QPointer<QSplitter> _left;
    QPointer<QSplitter> _right;
    QPointer<QWidget> _khung_xem;
    QPointer<VideoView> _view;
    QPointer<_ChongDai> _strip_stack;
    QPointer<Timeline> _timeline;
    QPointer<SettingsColumn> _side_col;
    QPointer<AdjustColumn> _grade_col;
    QPointer<board::ClipboardPanel> _board_panel;
};

}  // namespace morvane::ui

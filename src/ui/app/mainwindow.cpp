#include "ui/app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <type_traits>

#include "identity/identity.h"
#include "media/clip_reader.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/adjust_column.h"
#include "ui/app/board_flow.h"
#include "ui/app/chrome.h"
#include "ui/app/cleanup.h"
#include "ui/app/columns.h"
#include "ui/app/export_flow.h"
#include "ui/app/load.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/overlays.h"
#include "ui/app/playback.h"
#include "ui/app/prefs_dialog.h"
#include "ui/app/reverse_player.h"
#include "ui/app/settings_column.h"
#include "ui/app/startup.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"
#include "ui/app/window_geometry.h"
#include "ui/board/board.h"
#include "ui/clipboard/clipboard.h"
#include "ui/widgets/keyboard.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/value_controls.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

namespace {

QSplitter* column_stack(const QString& name) {
    auto* s = new QSplitter(Qt::Vertical);
    s->setObjectName(name);
    s->setHandleWidth(12);
    s->setChildrenCollapsible(false);
    return s;
}

// The free area of every screen (logical pixels), in the application's order.
QList<QRect> available_areas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    return areas;
}

// The index of the screen under the pointer, else the primary screen's.
int home_screen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* home = QGuiApplication::screenAt(QCursor::pos());
    if (!home) home = QGuiApplication::primaryScreen();
    return std::max(0, static_cast<int>(screens.indexOf(home)));
}

WindowSizes window_sizes(const QSize& frame_extra = QSize(0, 0)) {
    const bool fetch = identity::current().feature(QStringLiteral("sarrow"));
    return {QSize(fetch ? MainWindow::INITIAL_W_FETCH : MainWindow::INITIAL_W, MainWindow::INITIAL_H) + frame_extra,
            QSize(MainWindow::MIN_W, MainWindow::MIN_H) + frame_extra};
}

// True when `o` or one of its parents is a line edit or a combo box.
bool inside_text_field(const QObject* o) {
    for (; o; o = o->parent())
        if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QComboBox*>(o)) return true;
    return false;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      _preview_path(QDir(settings::folders().CACHE_DIR).filePath(QStringLiteral("preview.gif"))),
      _chrome(new Chrome(this)) {
    // 1. Title and sizes.
    const identity::Identity& id = identity::current();
    setWindowTitle(id.app_name + QLatin1Char(' ') + id.version);
    setMinimumSize(MIN_W, MIN_H);
    // The design size where the screen holds it, else what the screen the
    // pointer is on allows, centred there. No size is remembered between runs.
    const QRect first = place_window(available_areas(), home_screen(), window_sizes());
    move(first.topLeft());
    resize(first.size());
    // 2. The state lives in _s and the controllers. 3. The widget tree, then
    // the controllers of what it shows, each given the widgets it drives.
    _build_tree();
    _build_controllers();
    QTimer::singleShot(0, _columns, [c = _columns] {
        c->_fit_body();
        c->_dat_vung(QStringLiteral("xem"));
    });
    // 4. Menus and shortcuts (their commands are wired with the rest).
    _menus->_build_menubar(this);
    _wire();
    // 5. The application-wide event filter; the keys go to the video view.
    qApp->installEventFilter(this);
    _view->setFocus();
    // 6. The default preset.
    _s.preset_key = SettingsColumn::_preset_default();
    _side_col->_pick_preset(_s.preset_key);
    // 7. Delayed jobs.
    if (UpdateFlow::due())
        QTimer::singleShot(UpdateFlow::CHECK_AFTER_MS, _updates, [u = _updates] { u->check_update(false); });
    QTimer::singleShot(MediaFeed::SWEEP_AFTER_MS, _feed, &MediaFeed::_sweep_cache);
}

MainWindow::~MainWindow() {
    if (qApp) qApp->removeEventFilter(this);
}

void MainWindow::_build_tree() {
    _central = new QWidget;
    auto* col = new QVBoxLayout(_central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_chrome->build_top_bar());
    _pages = new QStackedWidget;
    col->addWidget(_pages, 1);
    _pages->addWidget(_build_page());
    setCentralWidget(_central);
    _overlays = new Overlays(_central, _view, this);
}

QWidget* MainWindow::_build_page() {
    auto* page = new QWidget;
    auto* page_col = new QVBoxLayout(page);
    page_col->setContentsMargins(0, 0, 0, 0);
    _body = new QSplitter(Qt::Horizontal);
    _body->setObjectName(QStringLiteral("Body"));
    _body->setHandleWidth(1);
    _body->setChildrenCollapsible(false);
    page_col->addWidget(_body);

    // Left: the slot of the other build's columns, always hidden here.
    _left = column_stack(QStringLiteral("RightStack"));
    _left->hide();

    // Centre.
    _khung_xem = new QWidget;
    _khung_xem->setMinimumWidth(460);
    auto* centre = new QVBoxLayout(_khung_xem);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    centre->addWidget(_chrome->build_clip_strip());
    _view = new VideoView;
    _view->set_grade(_s.grade);
    centre->addWidget(_view, 1);
    centre->addWidget(_chrome->build_transport_bar());
    _strip_stack = new _ChongDai;
    _timeline = new Timeline;
    _timeline->setAcceptDrops(true);
    _strip_stack->addWidget(_timeline);
    centre->addWidget(_strip_stack);
    centre->addWidget(_chrome->build_trim_bar());

    // Right: settings, adjust, clip board.
    _right = column_stack(QStringLiteral("RightStack"));
    _side_col = new SettingsColumn(_s, _timeline, _view);
    _grade_col = new AdjustColumn(_s, _view);
    _board_panel = new board::ClipboardPanel;
    for (QWidget* w : {static_cast<QWidget*>(_side_col.data()), static_cast<QWidget*>(_grade_col.data()),
                       static_cast<QWidget*>(_board_panel.data())})
        _right->addWidget(w);
    for (int i = 0; i < 3; ++i) _right->setStretchFactor(i, 1);
    _grade_col->hide();
    _board_panel->hide();

    _body->addWidget(_left);
    _body->addWidget(_khung_xem);
    _body->addWidget(_right);
    _body->setStretchFactor(0, 0);
    _body->setStretchFactor(1, 1);
    _body->setStretchFactor(2, 0);

    _columns = new Columns(_body, _right, this);
    _columns->set_layers(_side_col, _grade_col, _board_panel, _chrome->side_toggle, _chrome->grade_toggle,
                         _chrome->board_toggle);
    // Zones are tried in this order when a click is placed.
    _columns->add_zone(QStringLiteral("grade"), _grade_col);
    _columns->add_zone(QStringLiteral("board"), _board_panel);
    _columns->add_zone(QStringLiteral("preset"), _side_col);
    _columns->add_zone(QStringLiteral("xem"), _khung_xem);
    return page;
}

void MainWindow::_build_controllers() {
    Chrome& c = *_chrome;
    _playback =
        new Playback(_s, _view, _timeline,
                     TransportWidgets{c.timecode, c.timecode_total, c.btn_play, c.speed_btn, c.speed_menu}, this);
    _reverse = new ReversePlayer(_s, this);
    _feed = new MediaFeed(_s, _timeline, this);
    _history = new TrimHistory(_s, _timeline, c.zoom_slider, this);
    _exports = new ExportFlow(_s, _view, this, this);
    _board = new BoardFlow(_s, c.board_toggle, this, this);
    _board->set_panel(_board_panel);
    _updates = new UpdateFlow(this, this);
    _menus = new Menus(this);
}

void MainWindow::_wire() {
    Chrome& c = *_chrome;
    SettingsColumn* side = _side_col;
    AdjustColumn* adjust = _grade_col;
    // ---- Notices: every controller's short messages in the toast.
    auto notices = [this](auto* from) {
        using From = std::remove_pointer_t<decltype(from)>;
        connect(from, &From::notice, _overlays, [o = _overlays](const QString& text) { o->toast(text); });
    };
    notices(_playback);
    notices(_reverse);
    notices(_history);
    notices(_exports);
    notices(_board);
    notices(adjust);
    connect(_updates, &UpdateFlow::notice, _overlays, &Overlays::toast);
    // ---- Columns and zones. Top bar.
    connect(c.side_toggle, &QToolButton::toggled, _columns, &Columns::_toggle_side);
    connect(c.grade_toggle, &QToolButton::toggled, adjust, &AdjustColumn::_toggle_grade);
    connect(adjust, &AdjustColumn::shownChanged, _columns,
            [this, adjust](bool on) { _columns->_toggle_layer(adjust, on); });
    connect(c.board_toggle, &QToolButton::toggled, _columns, &Columns::_toggle_board);
    connect(_body, &QSplitter::splitterMoved, _columns, &Columns::_remember_board_width);
    connect(c.act_prefs, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("out")); });
    connect(c.act_update, &QAction::triggered, _updates, [this] { _updates->check_update(true); });
    connect(c.act_about, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("about")); });
    // An update's download on the export column's foot.
    connect(_updates, &UpdateFlow::footProgress, side, &SettingsColumn::show_progress);
    // ---- Loading and playback. Centre: drops, transport.
    connect(_view, &VideoView::fileDropped, this, &MainWindow::_tha_vao_khung);
    connect(_timeline, &Timeline::fileDropped, this, &MainWindow::_tha_vao_khung);
    connect(_timeline, &Timeline::seeked, _playback, &Playback::seek);
    connect(_timeline, &Timeline::scrubStarted, _playback, &Playback::_pause_for_scrub);
    connect(_timeline, &Timeline::scrubEnded, _playback, &Playback::_end_scrub);
    connect(_timeline, &Timeline::viewMoved, _feed, &MediaFeed::_thumbs_soon);
    connect(_timeline, &Timeline::speedPicked, _playback, &Playback::_set_speed);
    connect(c.btn_to_in, &QToolButton::clicked, _playback, &Playback::go_in);
    connect(c.btn_prev, &QToolButton::clicked, _playback, [this] { _playback->step(-1); });
    connect(c.btn_play, &QToolButton::clicked, _playback, &Playback::toggle_play);
    connect(c.btn_next, &QToolButton::clicked, _playback, [this] { _playback->step(1); });
    connect(c.btn_to_out, &QToolButton::clicked, _playback, &Playback::go_out);
    connect(c.btn_loop, &QToolButton::toggled, _playback, &Playback::set_loop);
    connect(c.btn_reverse, &QToolButton::toggled, _playback, &Playback::set_reverse);
    connect(_playback, &Playback::noPicture, this, &MainWindow::_on_no_picture);
    connect(_playback, &Playback::editCommitted, _history, &TrimHistory::_push_history);
    // Scrubbing holds the proxy build back.
    connect(_playback, &Playback::scrubbing, _feed,
            [this](bool on) { on ? _feed->pause_proxy() : _feed->resume_proxy(); });
    _playback->_fill_speed_menu();
    // ---- Reverse playback: playback asks for the range's frames, the reverse
    // player builds them and hands them over.
    connect(_playback, &Playback::reverseWanted, _reverse, &ReversePlayer::_play_reverse);
    connect(_playback, &Playback::reverseDropped, _reverse, &ReversePlayer::_drop_reverse);
    connect(_reverse, &ReversePlayer::framesReady, _playback, &Playback::play_reverse_frames);
    // The cache's build progress on the export column's foot, with its label
    // in the status chip; a report after the build was hidden shows nothing.
    auto rev_label = std::make_shared<QString>();
    connect(_reverse, &ReversePlayer::buildShown, side, [side, rev_label](const QString& label) {
        *rev_label = label;
        side->show_progress(true, 0, label);
    });
    connect(_reverse, &ReversePlayer::buildProgress, side, [side, rev_label](int percent) {
        if (rev_label->isEmpty()) return;
        side->show_progress(true, percent, *rev_label);
    });
    connect(_reverse, &ReversePlayer::buildHidden, side, [side, rev_label] {
        rev_label->clear();
        side->show_progress(false, 0, QString());
    });
    // ---- Trim, zoom and undo.
    connect(c.btn_set_in, &QToolButton::clicked, _history, &TrimHistory::mark_in);
    connect(c.btn_set_out, &QToolButton::clicked, _history, &TrimHistory::mark_out);
    connect(c.btn_clear, &QToolButton::clicked, _history, &TrimHistory::clear_trim);
    connect(c.btn_fit, &QToolButton::clicked, _history, &TrimHistory::zoom_reset);
    connect(c.btn_zoom_out, &QToolButton::clicked, _history, &TrimHistory::zoom_out);
    connect(c.btn_zoom_in, &QToolButton::clicked, _history, &TrimHistory::zoom_in);
    connect(c.zoom_slider, &QSlider::valueChanged, _history, &TrimHistory::_on_zoom_slider);
    connect(_history, &TrimHistory::rangeChanged, _playback, &Playback::_drop_reverse);
    connect(_history, &TrimHistory::zoomed, _feed, &MediaFeed::restart_thumbs);
    // An undone entry's direction goes through the reverse toggle, whose own
    // handler restarts a running playback in the new direction.
    connect(_history, &TrimHistory::reverseRestored, c.btn_reverse, &QToolButton::setChecked);
    connect(_history, &TrimHistory::speedRestored, _playback, &Playback::_set_speed);
    connect(_history, &TrimHistory::seekAsked, _playback, &Playback::seek);
    // ---- Media feed (proxy, thumbnails).
    connect(_feed, &MediaFeed::notice, _overlays,
            [this](const QString& text) { _overlays->toast(text, MediaFeed::NOTICE_MS); });
    // Making room in the cache spares the board's GIFs.
    _feed->files_in_use = [this] {
        QStringList paths;
        for (const board::Clip& clip : _board->clips()) paths << clip.path;
        return paths;
    };
    connect(_feed, &MediaFeed::proxyReady, _playback, &Playback::switch_source);
    // ---- Export settings column and export flow.
    connect(c.btn_grab, &QToolButton::clicked, _exports, &ExportFlow::capture_frame);
    connect(side->btn_copy, &QToolButton::clicked, _exports, [this] { _exports->copy_gif(); });
    connect(side->btn_export, &QToolButton::clicked, _exports, &ExportFlow::export_gif);
    connect(side->btn_board, &QToolButton::clicked, _exports, &ExportFlow::show_board);
    // The one "the GIF changed": the preview goes stale, and the flow's
    // answer refreshes the readout once.
    connect(side, &SettingsColumn::gifChanged, _exports, &ExportFlow::_invalidate_preview);
    connect(_playback, &Playback::gifChanged, _exports, &ExportFlow::_invalidate_preview);
    connect(_history, &TrimHistory::gifChanged, _exports, &ExportFlow::_invalidate_preview);
    connect(adjust, &AdjustColumn::gifChanged, _exports, &ExportFlow::_invalidate_preview);
    connect(_exports, &ExportFlow::previewChanged, side, &SettingsColumn::set_preview_bytes);
    connect(_exports, &ExportFlow::estimateChanged, side, &SettingsColumn::set_estimate_bytes);
    connect(_exports, &ExportFlow::fitReported, side, &SettingsColumn::show_fit);
    connect(_exports, &ExportFlow::busyChanged, side, &SettingsColumn::set_busy);
    connect(_exports, &ExportFlow::renderStarting, _playback, &Playback::_stop_playback);
    connect(_exports, &ExportFlow::progress, _overlays, &Overlays::show_work);
    connect(_exports, &ExportFlow::busyChanged, _overlays, [this](bool busy) {
        if (!busy) _overlays->_tat_pill();
    });
    connect(_exports, &ExportFlow::clipRecorded, _board, &BoardFlow::add_clip);
    connect(_exports, &ExportFlow::boardAsked, _board, &BoardFlow::_open_board);
    connect(side, &SettingsColumn::status, _chrome, &Chrome::set_status);
    // ---- Adjust column. Its output-size line follows the export size.
    connect(side, &SettingsColumn::readoutSynced, adjust, &AdjustColumn::_sync_grade);
    connect(_view, &VideoView::cropChanged, adjust, &AdjustColumn::_crop_dragged);
    connect(_view, &VideoView::cropClosed, adjust, &AdjustColumn::_crop_closed);
    // ---- Clip board.
    board::ClipboardPanel* panel = _board_panel;
    connect(panel, &board::ClipboardPanel::copy_again, _board, &BoardFlow::_board_copy);
    connect(panel, &board::ClipboardPanel::save_as, _board, &BoardFlow::_board_save);
    connect(panel, &board::ClipboardPanel::remove, _board, &BoardFlow::_board_remove);
    connect(panel, &board::ClipboardPanel::clear_all, _board, &BoardFlow::_board_clear);
    connect(c.board_toggle, &QToolButton::toggled, _board, &BoardFlow::_on_board_toggled);
    // ---- Menus and shortcuts.
    Menus& m = *_menus;
    connect(m.act_about, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("about")); });
    connect(m.act_prefs, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("out")); });
    connect(m.act_update, &QAction::triggered, _updates, [this] { _updates->check_update(true); });
    connect(m.act_open, &QAction::triggered, this, &MainWindow::open_dialog);
    connect(m.act_export, &QAction::triggered, _exports, &ExportFlow::export_gif);
    connect(m.act_snap, &QAction::triggered, _exports, &ExportFlow::capture_frame);
    if (m.act_quit) connect(m.act_quit, &QAction::triggered, this, &QWidget::close);
    connect(m.act_undo, &QAction::triggered, _history, &TrimHistory::undo);
    connect(m.act_redo, &QAction::triggered, _history, &TrimHistory::redo);
    // The crop item has already flipped its own check; the box takes it.
    connect(m.act_crop_drag, &QAction::triggered, adjust->chk_crop, &QCheckBox::setChecked);
    connect(adjust, &AdjustColumn::cropDragChanged, m.act_crop_drag, &QAction::setChecked);
    connect(m.act_grade_reset, &QAction::triggered, adjust, &AdjustColumn::reset_grade);
    connect(adjust, &AdjustColumn::adjustedChanged, m.act_grade_reset, &QAction::setEnabled);
    connect(_menus, &Menus::copyGifAsked, _exports, [this] { _exports->copy_gif(); });
    // Each column item and its top-bar toggle: triggering flips the item's
    // check and the toggle takes it; every change of the toggle, from any
    // source, sets the item's check (setChecked does not trigger, so nothing loops).
    for (auto [act, toggle] : {std::pair{m.act_col_side, c.side_toggle}, std::pair{m.act_col_grade, c.grade_toggle},
                               std::pair{m.act_col_board, c.board_toggle}}) {
        act->setChecked(toggle->isChecked());
        connect(act, &QAction::triggered, toggle, &QToolButton::setChecked);
        connect(toggle, &QToolButton::toggled, act, &QAction::setChecked);
    }
    connect(m.act_zoom_in, &QAction::triggered, _history, &TrimHistory::zoom_in);
    connect(m.act_zoom_out, &QAction::triggered, _history, &TrimHistory::zoom_out);
    connect(m.act_zoom_reset, &QAction::triggered, _history, &TrimHistory::zoom_reset);
    // The single keys, in this order.
    _menus->_install_shortcuts(this, {
                                         {"Space", "keys.play", [this] { _playback->toggle_play(); }},
                                         {"Left", "keys.prev", [this] { _playback->step(-1); }},
                                         {"Right", "keys.next", [this] { _playback->step(1); }},
                                         {"Shift+Left", "keys.prev10", [this] { _playback->step(-10); }},
                                         {"Shift+Right", "keys.next10", [this] { _playback->step(10); }},
                                         {"I", "keys.mark_in", [this] { _history->mark_in(); }},
                                         {"O", "keys.mark_out", [this] { _history->mark_out(); }},
                                         {"L", "keys.loop", [this] { _chrome->btn_loop->toggle(); }},
                                         {"X", "keys.clear", [this] { _history->clear_trim(); }},
                                         {"Alt+X", "keys.clear", [this] { _history->clear_trim(); }},
                                         {"R", "keys.reverse", [this] { _chrome->btn_reverse->toggle(); }},
                                         {"Home", "keys.go_in", [this] { _playback->go_in(); }},
                                         {"End", "keys.go_out", [this] { _playback->go_out(); }},
                                         {"+", "keys.zoom_in", [this] { _history->zoom_in(); }},
                                         {"=", "keys.zoom_in", [this] { _history->zoom_in(); }},
                                         {"Shift++", "keys.zoom_in", [this] { _history->zoom_in(); }},
                                         {"-", "keys.zoom_out", [this] { _history->zoom_out(); }},
                                         {"_", "keys.zoom_out", [this] { _history->zoom_out(); }},
                                         {"0", "keys.zoom_reset", [this] { _history->zoom_reset(); }},
                                     });
    // ---- Updates and preferences.
    connect(_menus, &Menus::prefsAsked, this, [this](const QString& page) { show_prefs(page); });
    // ---- Quitting.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::_cleanup_on_quit);
    // crop
    // A trimmed crop reshapes the picture the export size is chosen on;
    // finished adjustments and crop drags are steps of the undo history.
    connect(adjust, &AdjustColumn::pictureChanged, side, &SettingsColumn::_on_picture_changed);
    connect(adjust, &AdjustColumn::editCommitted, _history, &TrimHistory::_push_history);
    connect(_view, &VideoView::cropReleased, adjust, &AdjustColumn::_crop_released);
    connect(_history, &TrimHistory::gradeRestored, adjust, &AdjustColumn::_grade_restored);
    // timeline
    connect(_timeline, &Timeline::inDragged, _history, &TrimHistory::drag_in);
    connect(_timeline, &Timeline::outDragged, _history, &TrimHistory::drag_out);
    // keys
    // Esc cancels a running render; at rest it stays free for the crop box
    // and the dialogs.
    _menus->_install_shortcuts(this, {{"Esc", "keys.cancel", [this] { _exports->_huy_ngay(); }, false}});
    QShortcut* esc = _menus->shortcut_for("Esc");
    esc->setEnabled(_exports->_busy());
    connect(_exports, &ExportFlow::busyChanged, esc, &QShortcut::setEnabled);
    // The transport works on a clip: disabled while none is open.
    auto transport = [this] {
        Chrome& ch = *_chrome;
        for (QWidget* b :
             std::initializer_list<QWidget*>{ch.btn_to_in, ch.btn_prev, ch.btn_play, ch.btn_next, ch.btn_to_out,
                                             ch.btn_loop, ch.btn_reverse, ch.speed_btn, ch.btn_grab})
            b->setEnabled(_s.open());
    };
    transport();
    connect(side, &SettingsColumn::readoutSynced, this, transport);
    // A clip the decoder shows nothing of is closed (connected above, so
    // this runs after the close).
    connect(_playback, &Playback::noPicture, this, transport);
    // Tab walks the window in reading order: the top bar, the preview, the
    // transport, the trim bar, then the export column top to bottom (the
    // adjust column and the board follow in their own order).
    _view->setFocusPolicy(Qt::StrongFocus);
    _view->setAccessibleName(i18n::t("keys.view"));
    keyboard_focus_only(this);
    std::vector<QWidget*> chain{
        c.grade_toggle, c.side_toggle, c.board_toggle, c.gear,     _view,          c.btn_to_in,   c.btn_prev,
        c.btn_play,     c.btn_next,    c.btn_to_out,   c.btn_loop, c.btn_reverse,  c.speed_btn,   c.btn_grab,
        c.btn_set_in,   c.btn_set_out, c.btn_clear,    c.btn_fit,  c.btn_zoom_out, c.zoom_slider, c.btn_zoom_in};
    for (PresetCard* card : side->cards) chain.push_back(card);
    for (QWidget* w : std::initializer_list<QWidget*>{
             side->dim_combo, side->w_edit, side->h_edit, side->fps_row->slider, side->q_row->slider, side->chk_best,
             side->loop_combo, side->chk_bounce, side->fit_combo, side->btn_copy, side->btn_export, side->btn_board})
        chain.push_back(w);
    set_tab_order(chain);
    name_controls(this);
    // screen
    // A screen unplugged or a panel grown: the window comes back on screen,
    // once the platform has moved it where it will.
    auto keep_on_screen = [this] { QTimer::singleShot(0, this, &MainWindow::_keep_on_screen); };
    auto watch_screen = [this, keep_on_screen](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, keep_on_screen);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch_screen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch_screen);
    connect(qApp, &QGuiApplication::screenRemoved, this, keep_on_screen);
}

std::unique_ptr<PrefsDialog> MainWindow::make_prefs() {
    // The dialog's seams go through the update flow's hooks as they are when
    // used (tests replace them).
    QPointer<UpdateFlow> u = _updates;
    PrefsDialog::Services services;
    services.pick_folder = [u](QWidget* parent, const QString& title, const QString& start) {
        return u ? u->hooks.pick_folder(parent, title, start) : QString();
    };
    services.open_folder = [u](const QString& folder) {
        if (u) u->hooks.open_folder(folder);
    };
    services.ask_relaunch = [u](QMessageBox& box) { return u && u->hooks.ask_relaunch(box); };
    services.start_detached = [u](const QString& program, const QStringList& args) {
        return u && u->hooks.start_detached(program, args);
    };
    services.updates_enabled = [u] { return u && u->hooks.enabled(); };
    services.update_label_made = [u](QLabel* label) {
        if (u) u->set_update_label(label);
    };
    services.quit = [u] {
        if (u) u->_quit_after_update();
    };
    services.clip_open = _s.open();
    if (_s.open()) services.reopen_args = reopen_arguments(_s.info->path, _s.in_f, _s.out_f);
    auto dialog = std::make_unique<PrefsDialog>(std::move(services), this);
    connect(dialog.get(), &PrefsDialog::checkAsked, _updates, [u] {
        if (u) u->check_update(true);
    });
    connect(dialog.get(), &PrefsDialog::startPresetChanged, _side_col, &SettingsColumn::_pick_preset);
    connect(dialog.get(), &PrefsDialog::notice, _overlays, [o = _overlays](const QString& text) { o->toast(text); });
    return dialog;
}

void MainWindow::show_prefs(const QString& page) {
    const std::unique_ptr<PrefsDialog> dialog = make_prefs();
    dialog->show_page(page);
    if (_updates->hooks.run_prefs)
        _updates->hooks.run_prefs(*dialog);
    else
        dialog->exec();
}

void MainWindow::_tha_vao_khung(const QString& path) { load(path); }

void MainWindow::set_status(const QString& text, const QString& tone) { _chrome->set_status(text, tone); }

void MainWindow::toast(const QString& text, int msec) { _overlays->toast(text, msec); }

void MainWindow::_place_overlay() {
    if (!_chrome) return;
    _chrome->_place_overlay(_s.clip_name.value_or(QString()));
}

VideoView* MainWindow::video_view() const { return _view; }
Timeline* MainWindow::timeline() const { return _timeline; }
QWidget* MainWindow::left_column() const { return _left; }
QWidget* MainWindow::right_column() const { return _right; }
QWidget* MainWindow::side_column() const { return _side_col; }
QWidget* MainWindow::grade_column() const { return _grade_col; }
QWidget* MainWindow::board_panel() const { return _board_panel; }

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    // Events arrive while the tree is still being built, and for windows as
    // well as widgets: only widgets count, and every part is checked.
    if (!o->isWidgetType()) return QMainWindow::eventFilter(o, e);
    switch (e->type()) {
        case QEvent::Resize:
            if (_chrome && o == _chrome->clip_strip) _place_overlay();
            break;
        case QEvent::MouseButtonPress:
            if (_columns) {
                const QString zone = _columns->_vung_cua(o);
                if (!zone.isEmpty() && zone != _columns->vung()) _columns->_dat_vung(zone);
            }
            break;
        case QEvent::MouseButtonDblClick: {
            if (_columns && _side_col && _chrome && _columns->_vung_cua(o) == QLatin1String("xem") &&
                !_side_col->isVisibleTo(this))
                _chrome->side_toggle->setChecked(true);
            // A double-click outside the text fields hands the keys back to the
            // window's one-key shortcuts.
            QWidget* focus = QApplication::focusWidget();
            if (_view && focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QComboBox*>(focus)) &&
                !inside_text_field(o)) {
                focus->clearFocus();
                _view->setFocus(Qt::MouseFocusReason);
            }
            break;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(o, e);
}

void MainWindow::_keep_on_screen() {
    if (isMaximized() || isFullScreen() || isMinimized()) return;
    // The rule works on the frame; the window is sized without it.
    const QRect frame = frameGeometry();
    const QSize extra = frame.size() - size();
    const QRect placed = place_window(available_areas(), home_screen(), window_sizes(extra), frame);
    if (placed == frame) return;
    resize(placed.size() - extra);
    move(placed.topLeft());
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (_columns) _columns->_fit_body();
    if (_overlays) _overlays->place();
    // Thumbnails are re-tiled for the new width, only when there is a clip.
    if (_s.open()) _feed->restart_thumbs();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    shutdown();
    QMainWindow::closeEvent(e);
}

void MainWindow::shutdown() {
    // Cancel every job of the window, in the close order, never waiting; each
    // removes its own unfinished file when it ends.
    _exports->shutdown();
    _feed->shutdown();
    _updates->shutdown();
    // The other build's batch and edit workers do not exist here.
    if (_reader) _reader->cancel();
    _reader.reset();
    if (_check) _check->cancel();
    _check.reset();
    _playback->_drop_reverse();
    _reverse->_drop_reverse();
    _playback->shutdown();
    // Then what they leave: the proxy build, the cache, the clipboard.
    _cleanup_on_quit();
}

void MainWindow::_cleanup_on_quit() {
    _feed->_stop_proxy();
    const settings::Folders& f = settings::folders();
    // A paste after the quit must not offer a file that is about to go.
    QString on_clipboard = clipboard::current_file();
    if (on_clipboard.isEmpty()) on_clipboard = QStringLiteral("/");
    if (lies_in(on_clipboard, f.CACHE_DIR)) clipboard::clear();
    sweep_quit_files(f.CACHE_DIR);
    if (settings::get_bool("dl_keep", true)) return;
    // No temporary downloads are recorded in this build.
    empty_stream_dir(f.STREAM_DIR);
}

}  // namespace morvane::ui

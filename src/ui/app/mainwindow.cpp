#include "ui/app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "identity/identity.h"
#include "settings/settings.h"
#include "ui/app/adjust_column.h"
#include "ui/app/chrome.h"
#include "ui/app/cleanup.h"
#include "ui/app/controllers.h"
#include "ui/app/load.h"
#include "ui/app/overlays.h"
#include "ui/app/reverse_player.h"
#include "ui/app/settings_column.h"
#include "ui/board/board.h"
#include "ui/clipboard/clipboard.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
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
      _chrome(new Chrome(this)),
      _playback(new Playback(_s, _parts, this)),
      _feed(new MediaFeed(_s, _parts, this)),
      _history(new TrimHistory(_s, _parts, this)),
      _exports(new ExportFlow(_s, _parts, this)),
      _board(new BoardFlow(_s, _parts, this)),
      _menus(new Menus(_parts, this)),
      _updates(new UpdateFlow(_parts, this)) {
    // 1. Title and sizes.
    const identity::Identity& id = identity::current();
    setWindowTitle(id.app_name + QLatin1Char(' ') + id.version);
    resize(id.feature(QStringLiteral("sarrow")) ? INITIAL_W_FETCH : INITIAL_W, INITIAL_H);
    setMinimumSize(MIN_W, MIN_H);
    // 2. The state lives in _s and the controllers. 3. The widget tree.
    _build_tree();
    _parts = WindowParts{this,     _view,     _timeline, _chrome, _overlays, _playback, _feed, _history,
                         _exports, _board,    _columns,  _menus,  _updates,  nullptr,   nullptr};
    _parts.adjust = static_cast<AdjustColumn*>(_grade_col.data());
    _parts.settings_col = static_cast<SettingsColumn*>(_side_col.data());
    QTimer::singleShot(0, _columns, [c = _columns] {
        c->_fit_body();
        c->_dat_vung(QStringLiteral("xem"));
    });
    QTimer::singleShot(0, this, [this] { _center_switch(); });
    // 4. Menus and shortcuts.
    _menus->_build_menubar(this);
    _menus->_install_shortcuts(this);
    _wire();
    // 5. The application-wide event filter; the keys go to the video view.
    qApp->installEventFilter(this);
    _view->setFocus();
    // 6. The default preset.
    _s.preset_key = SettingsColumn::_preset_default();
    _parts.settings_col->_pick_preset(_s.preset_key);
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

    // Left: only the other build's columns would live here.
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
    _strip_stack->addWidget(new QWidget);  // the other build's edit lane; never shown here
    centre->addWidget(_strip_stack);
    centre->addWidget(_chrome->build_trim_bar());
    _edit_bar = new QWidget;  // the other build's edit toolbar
    _edit_bar->hide();
    centre->addWidget(_edit_bar);

    // Right: settings, adjust, clip board.
    _right = column_stack(QStringLiteral("RightStack"));
    _side_col = new SettingsColumn(_s, _parts);
    _grade_col = new AdjustColumn(_s, _parts);
    _board_panel = new board::ClipboardPanel;
    _board->set_panel(static_cast<board::ClipboardPanel*>(_board_panel.data()));
    for (QWidget* w : {_side_col.data(), _grade_col.data(), _board_panel.data()}) _right->addWidget(w);
    for (int i = 0; i < 3; ++i) _right->setStretchFactor(i, 1);
    _grade_col->hide();
    _board_panel->hide();

    _body->addWidget(_left);
    _body->addWidget(_khung_xem);
    _body->addWidget(_right);
    _body->setStretchFactor(0, 0);
    _body->setStretchFactor(1, 1);
    _body->setStretchFactor(2, 0);

    _columns = new Columns(_parts, _body, _right, this);
    _columns->set_layers(_side_col, _grade_col, _board_panel);
    // Zones are tried in this order when a click is placed.
    _columns->add_zone(QStringLiteral("grade"), _grade_col);
    _columns->add_zone(QStringLiteral("board"), _board_panel);
    _columns->add_zone(QStringLiteral("preset"), _side_col);
    _columns->add_zone(QStringLiteral("xem"), _khung_xem);
    return page;
}

void MainWindow::_wire() {
    Chrome& c = *_chrome;
    // ---- Columns and zones. Top bar.
    connect(c.side_toggle, &QToolButton::toggled, _columns, &Columns::_toggle_side);
    connect(c.grade_toggle, &QToolButton::toggled, _parts.adjust, &AdjustColumn::_toggle_grade);
    connect(c.board_toggle, &QToolButton::toggled, _columns, &Columns::_toggle_board);
    connect(_body, &QSplitter::splitterMoved, _columns, &Columns::_remember_board_width);
    connect(c.act_prefs, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("out")); });
    connect(c.act_update, &QAction::triggered, _updates, [this] { _updates->check_update(true); });
    connect(c.act_about, &QAction::triggered, _menus, [this] { _menus->open_prefs(QStringLiteral("about")); });
    // ---- Loading and playback. Centre: drops, transport.
    connect(_view, &VideoView::fileDropped, this, &MainWindow::_tha_vao_khung);
    connect(_timeline, &Timeline::fileDropped, this, &MainWindow::_tha_vao_khung);
    connect(_timeline, &Timeline::seeked, _playback, &Playback::seek);
    connect(_timeline, &Timeline::trimChanged, _history, &TrimHistory::_on_trim_changed);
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
    _playback->_fill_speed_menu();
    // The reverse cache's build progress on the export column's foot, with its
    // label in the status chip; a report after the build was hidden shows nothing.
    ReversePlayer& rev = _playback->reverse();
    auto rev_label = std::make_shared<QString>();
    connect(&rev, &ReversePlayer::buildShown, this, [this, rev_label](const QString& label) {
        *rev_label = label;
        if (SettingsColumn* col = _parts.settings_col) col->show_progress(true, 0, label);
    });
    connect(&rev, &ReversePlayer::buildProgress, this, [this, rev_label](int percent) {
        if (rev_label->isEmpty()) return;
        if (SettingsColumn* col = _parts.settings_col) col->show_progress(true, percent, *rev_label);
    });
    connect(&rev, &ReversePlayer::buildHidden, this, [this, rev_label] {
        rev_label->clear();
        if (SettingsColumn* col = _parts.settings_col) col->show_progress(false, 0, QString());
    });
    // ---- Trim, zoom and undo.
    connect(c.btn_set_in, &QToolButton::clicked, _history, &TrimHistory::mark_in);
    connect(c.btn_set_out, &QToolButton::clicked, _history, &TrimHistory::mark_out);
    connect(c.btn_clear, &QToolButton::clicked, _history, &TrimHistory::clear_trim);
    connect(c.btn_fit, &QToolButton::clicked, _history, &TrimHistory::zoom_reset);
    connect(c.btn_zoom_out, &QToolButton::clicked, _history, &TrimHistory::zoom_out);
    connect(c.btn_zoom_in, &QToolButton::clicked, _history, &TrimHistory::zoom_in);
    connect(c.zoom_slider, &QSlider::valueChanged, _history, &TrimHistory::_on_zoom_slider);
    // ---- Media feed (proxy, thumbnails).
    // ---- Export settings column and export flow.
    connect(c.btn_grab, &QToolButton::clicked, _exports, &ExportFlow::capture_frame);
    SettingsColumn* side = _parts.settings_col;
    connect(side->btn_copy, &QToolButton::clicked, _exports, [this] { _exports->copy_gif(); });
    connect(side->btn_export, &QToolButton::clicked, _exports, &ExportFlow::export_gif);
    connect(side->btn_board, &QToolButton::clicked, _exports, &ExportFlow::show_board);
    // Every change that shapes the GIF: the preview goes stale, the readout follows.
    auto gif_changed = [this, side] {
        _exports->_invalidate_preview();
        side->_sync_readout();
    };
    connect(side, &SettingsColumn::gifChanged, _exports, gif_changed);
    connect(_playback, &Playback::gifChanged, _exports, gif_changed);
    connect(_history, &TrimHistory::gifChanged, _exports, gif_changed);
    connect(_parts.adjust, &AdjustColumn::gifChanged, _exports, gif_changed);
    connect(_exports, &ExportFlow::clipRecorded, _board, &BoardFlow::add_clip);
    connect(_exports, &ExportFlow::boardAsked, _board, &BoardFlow::_open_board);
    // ---- Adjust column.
    connect(_view, &VideoView::cropChanged, _parts.adjust, &AdjustColumn::_crop_dragged);
    connect(_view, &VideoView::cropClosed, _parts.adjust, &AdjustColumn::_crop_closed);
    // ---- Clip board.
    if (auto* panel = qobject_cast<board::ClipboardPanel*>(_board_panel.data())) {
        connect(panel, &board::ClipboardPanel::copy_again, _board, &BoardFlow::_board_copy);
        connect(panel, &board::ClipboardPanel::save_as, _board, &BoardFlow::_board_save);
        connect(panel, &board::ClipboardPanel::remove, _board, &BoardFlow::_board_remove);
        connect(panel, &board::ClipboardPanel::clear_all, _board, &BoardFlow::_board_clear);
    }
    connect(c.board_toggle, &QToolButton::toggled, _board, &BoardFlow::_on_board_toggled);
    // ---- Menus and shortcuts.
    // ---- Updates and preferences.
    // ---- Quitting.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::_cleanup_on_quit);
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

bool MainWindow::eventFilter(QObject* o, QEvent* e) {
    // Events arrive while the tree is still being built, and for windows as
    // well as widgets: only widgets count, and every part is checked.
    if (!o->isWidgetType()) return QMainWindow::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::Resize:
        if (_chrome && o == _chrome->clip_strip) _place_overlay();
        else if (_chrome && o == _chrome->top_bar) _center_switch();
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

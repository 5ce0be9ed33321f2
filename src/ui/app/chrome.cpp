/*
 * Builds the window's chrome: the top bar with the logo, status pill and layer toggles, the strip
 * naming the open clip, the transport bar and the trim and zoom bar. Each build_ method creates
 * its widgets, stores them in Chrome's public members and returns the bar for the window to place.
 * build_top_bar must run before build_clip_strip, because it creates the clip_name and clip_meta
 * labels that the strip lays out. The free factories give buttons a shared look, and _ChongDai is
 * a stacked widget whose height follows its current page.
 */
#include "ui/app/chrome.h"

#include <QAction>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "identity/identity.h"
#include "look/icons.h"
#include "look/theme.h"
#include "settings/i18n.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline_text.h"
#include "ui/widgets/value_controls.h"

namespace morvane::ui {

using i18n::t;

// ---- Button factories -----------------------------------------------------------

QToolButton* tool_button(const QString& kind, const QString& tip, int size, bool checkable) {
    // Every tool button gets a dim-tinted icon, the tip also serves as its accessible name, and a
    // pointing cursor is set.
    auto* b = new QToolButton;
    b->setIcon(look::icon(kind, look::Tint(look::TEXT_DIM), size));
    b->setIconSize(QSize(size, size));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setCheckable(checkable);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* bar_button(const QString& kind, const QString& tip, int size, bool checkable) {
    QToolButton* b = tool_button(kind, tip, size, checkable);
    b->setObjectName(QStringLiteral("BarTool"));
    // The shadow is parented to the button, so it is destroyed along with it.
    auto* shadow = new QGraphicsDropShadowEffect(b);
    shadow->setBlurRadius(3);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 43));
    b->setGraphicsEffect(shadow);
    // A button that is on looks pressed in, so it casts no shadow.
    if (checkable) QObject::connect(b, &QToolButton::toggled, shadow, [shadow](bool on) { shadow->setEnabled(!on); });
    return b;
}

QWidget* _bar_group(std::initializer_list<QWidget*> widgets, int spacing) {
    // The object name lets style sheets target these groups. Callers rely on the layout being a
    // QHBoxLayout with zero margins when they cast it back and add more widgets.
    auto* g = new QWidget;
    g->setObjectName(QStringLiteral("BarGroup"));
    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* w : widgets) row->addWidget(w);
    return g;
}

KeyButton* _trim_button(const QString& kind, const QString& text, const QString& key, const QString& tip) {
    // The same amber pixmap serves the Normal and Active modes, so hovering does not change the
    // icon; only a disabled button turns grey.
    auto* b = new KeyButton(key, 10, QColor(255, 255, 255, 102));
    QIcon ic;
    const QPixmap on = look::pixmap(kind, look::Tint(look::AMBER), 16);
    ic.addPixmap(on, QIcon::Normal);
    ic.addPixmap(on, QIcon::Active);
    ic.addPixmap(look::pixmap(kind, look::Tint("#3a3a3c"), 16), QIcon::Disabled);
    b->setIcon(ic);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setText(text);
    b->setToolTip(tip);
    b->setFixedHeight(26);
    b->setCursor(Qt::PointingHandCursor);
    b->setObjectName(QStringLiteral("TrimTool"));
    return b;
}

// ---- _ChongDai -----------------------------------------------------------------------

_ChongDai::_ChongDai(QWidget* parent) : QStackedWidget(parent) {
    // Asks the layout to read the size hints again whenever the page changes, since they depend on
    // the current page.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

// A page's minimum height takes priority over its size hint. No page, or a negative hint, gives 0,
// and then the stacked widget's own hint is left as it is.
int _ChongDai::page_height() const {
    const QWidget* page = currentWidget();
    if (!page) return 0;
    const int min_h = page->minimumHeight();
    if (min_h > 0) return min_h;
    return std::max(0, page->sizeHint().height());
}

QSize _ChongDai::sizeHint() const {
    QSize s = QStackedWidget::sizeHint();
    // Only the height follows the current page; the width keeps QStackedWidget's own answer.
    if (const int h = page_height(); h > 0) s.setHeight(h);
    return s;
}

QSize _ChongDai::minimumSizeHint() const {
    QSize s = QStackedWidget::minimumSizeHint();
    if (const int h = page_height(); h > 0) s.setHeight(h);
    return s;
}

// ---- Chrome --------------------------------------------------------------------------

Chrome::Chrome(QObject* parent) : QObject(parent) {}

DragBar* Chrome::build_top_bar() {
    // Fixed at look::BAR_H, so the bar does not grow with its contents.
    top_bar = new DragBar;
    top_bar->setObjectName(QStringLiteral("TopBar"));
    top_bar->setFixedHeight(look::BAR_H);
    auto* outer = new QVBoxLayout(top_bar);
    outer->setContentsMargins(20, 0, 16, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row);

    const QString app = identity::current().app_name;
    logo = new QLabel;
    logo->setObjectName(QStringLiteral("BarLogo"));
    logo->setPixmap(look::app_logo(31));
    logo->setToolTip(app);
    logo->setAccessibleName(app);
    row->addWidget(logo);
    row->addStretch();
    row->addStretch();

    status_chip = new QWidget;
    status_chip->setObjectName(QStringLiteral("StatusChip"));
    status_chip->setAttribute(Qt::WA_StyledBackground);
    // The sheet's corner radius is larger than half this pill's height, which
    // Qt answers with square corners; the pill gets half its own height.
    status_chip->setFixedHeight(CHIP_H);
    status_chip->setStyleSheet(QStringLiteral("#StatusChip { border-radius: %1px; }").arg(CHIP_H / 2));
    auto* chip = new QHBoxLayout(status_chip);
    chip->setContentsMargins(8, 4, 12, 4);
    chip->setSpacing(8);
    status_dot = new QLabel;
    status_dot->setObjectName(QStringLiteral("StatusDot"));
    status_dot->setFixedSize(6, 6);
    status_text = new QLabel;
    status_text->setObjectName(QStringLiteral("StatusText"));
    chip->addWidget(status_dot);
    chip->addWidget(status_text);
    // Starts with the "ok" tone on all three widgets, so style rules keyed on the property apply
    // before the first set_status.
    for (QWidget* w : {status_chip, static_cast<QWidget*>(status_dot), static_cast<QWidget*>(status_text)})
        w->setProperty("tone", QStringLiteral("ok"));
    // Stays hidden until set_status receives non-empty text.
    status_chip->hide();
    row->addWidget(status_chip, 0, Qt::AlignVCenter);  // a pill, not the bar's full height

    grade_toggle = bar_button(QStringLiteral("wand"), i18n::phim(t("bar.toggle_grade")), 15, true);
    side_toggle = bar_button(QStringLiteral("sliders"), i18n::phim(t("bar.toggle_side")), 15, true);
    // The side layer's toggle starts switched on; the other two start off.
    side_toggle->setChecked(true);
    board_toggle = bar_button(QStringLiteral("panel"), i18n::phim(t("bar.toggle_board")), 15, true);
    for (QToolButton* b : {grade_toggle, side_toggle, board_toggle}) {
        QSizePolicy sp = b->sizePolicy();
        // Hidden toggles keep their space, so hiding one does not shift the buttons next to it.
        sp.setRetainSizeWhenHidden(true);
        b->setSizePolicy(sp);
    }

    gear = bar_button(QStringLiteral("gear"), t("prefs.title"), 15);
    // Clicking opens the menu at once; the style sheet hides the arrow Qt would draw for it.
    gear->setPopupMode(QToolButton::InstantPopup);
    gear->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    gear_menu = new QMenu(gear);
    act_prefs = gear_menu->addAction(t("menu.prefs"));
    act_update = gear_menu->addAction(t("menu.update"));
    gear_menu->addSeparator();
    act_about = gear_menu->addAction(t("menu.about"));
    gear->setMenu(gear_menu);

    // The other build's link-download and batch toggles would join this row.
    QWidget* group = _bar_group({grade_toggle, side_toggle, board_toggle, gear}, 4);
    row->addWidget(group);

    // Created here but placed by build_clip_strip; they exist only after this method has run.
    clip_name = new QLabel(t("bar.no_file"));
    clip_name->setObjectName(QStringLiteral("ClipNameOver"));
    clip_meta = new QLabel(t("bar.drop_hint"));
    clip_meta->setObjectName(QStringLiteral("ClipMetaOver"));
    // A tabular font keeps the digits equally wide, so the text does not jitter when numbers
    // change.
    clip_meta->setFont(tabular(clip_meta->font()));
    return top_bar;
}

QFrame* Chrome::build_clip_strip() {
    clip_strip = new QFrame;
    clip_strip->setObjectName(QStringLiteral("ClipStrip"));
    auto* row = new QHBoxLayout(clip_strip);
    row->setContentsMargins(look::PAD, 8, look::PAD, 8);
    row->setSpacing(look::GAP);
    row->addWidget(clip_name);
    row->addStretch();
    row->addWidget(clip_meta);
    return clip_strip;
}

namespace {
QToolButton* sized(QToolButton* b, int side) {
    b->setFixedSize(side, side);
    return b;
}
}  // namespace

QFrame* Chrome::build_transport_bar() {
    transport = new QFrame;
    transport->setObjectName(QStringLiteral("BottomBar"));
    transport->setFixedHeight(44);
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(look::PAD, look::SPACE[0], look::PAD, 2);
    row->setSpacing(0);

    // Both labels start at zero, using the locale's decimal mark.
    timecode = new QLabel(clock_text(0, 0, decimal_mark()));
    timecode->setObjectName(QStringLiteral("Timecode"));
    timecode->setFont(tabular(timecode->font()));
    timecode_total = new QLabel(QStringLiteral("/ ") + frame_time(0, 0, decimal_mark()));
    timecode_total->setObjectName(QStringLiteral("TimecodeDim"));
    timecode_total->setFont(tabular(timecode_total->font()));
    QWidget* left = _bar_group({timecode}, 0);
    // _bar_group always gives its widget a QHBoxLayout, so this cast matches what was built.
    auto* left_row = static_cast<QHBoxLayout*>(left->layout());
    left_row->addSpacing(look::SPACE[0]);
    left_row->addWidget(timecode_total);
    left_row->addStretch();

    btn_to_in = sized(tool_button(QStringLiteral("jump_start"), i18n::phim(t("play.to_in")), 22), 33);
    btn_prev = sized(tool_button(QStringLiteral("step_back"), i18n::phim(t("play.prev")), 22), 33);
    btn_play = new QToolButton;
    btn_play->setIcon(QIcon(look::pixmap(QStringLiteral("play"), look::Tint(look::TEXT), 24)));
    btn_play->setIconSize(QSize(24, 24));
    btn_play->setToolTip(i18n::phim(t("play.toggle")));
    btn_play->setAccessibleName(i18n::phim(t("play.toggle")));
    btn_play->setCursor(Qt::PointingHandCursor);
    sized(btn_play, 37);
    btn_next = sized(tool_button(QStringLiteral("step_fwd"), i18n::phim(t("play.next")), 22), 33);
    btn_to_out = sized(tool_button(QStringLiteral("jump_end"), i18n::phim(t("play.to_out")), 22), 33);
    QWidget* centre = _bar_group({btn_to_in, btn_prev, btn_play, btn_next, btn_to_out}, 6);

    btn_loop = sized(tool_button(QStringLiteral("loop"), i18n::phim(t("play.loop")), 20, true), 30);
    btn_loop->setChecked(true);
    btn_reverse = sized(tool_button(QStringLiteral("reverse"), i18n::phim(t("play.reverse")), 20, true), 30);
    speed_btn = new QToolButton;
    speed_btn->setObjectName(QStringLiteral("SpeedBtn"));
    speed_btn->setFixedHeight(28);
    speed_btn->setText(QStringLiteral("100%"));
    speed_btn->setToolTip(t("play.speed_tip"));
    speed_btn->setCursor(Qt::PointingHandCursor);
    speed_btn->setPopupMode(QToolButton::InstantPopup);
    speed_menu = new QMenu(speed_btn);  // its speeds come with playback control
    speed_btn->setMenu(speed_menu);
    btn_grab = sized(tool_button(QStringLiteral("camera"), i18n::phim(t("play.grab")), 20), 30);
    QWidget* grab_holder = _bar_group({btn_grab}, 0);
    // A small right margin leaves room for the grab button's edge at the bar's end.
    grab_holder->layout()->setContentsMargins(0, 0, 3, 0);
    // Built empty so that a stretch can go in first, pushing the controls added below to the right
    // edge.
    QWidget* right = _bar_group({}, 8);
    auto* right_row = static_cast<QHBoxLayout*>(right->layout());
    right_row->addStretch();
    for (QWidget* w : {static_cast<QWidget*>(btn_loop), static_cast<QWidget*>(btn_reverse),
                       static_cast<QWidget*>(speed_btn), grab_holder})
        right_row->addWidget(w);

    // Both sides stretch alike, so the centre group stays centred.
    row->addWidget(left, 1);
    row->addWidget(centre, 0, Qt::AlignCenter);
    row->addWidget(right, 1);
    return transport;
}

QFrame* Chrome::build_trim_bar() {
    trim_bar = new QFrame;
    trim_bar->setObjectName(QStringLiteral("BottomBar"));
    trim_bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(trim_bar);
    row->setContentsMargins(look::PAD, 2, look::PAD, look::TIGHT);
    row->setSpacing(0);

    btn_set_in =
        _trim_button(QStringLiteral("mark_in"), t("trim.in"), QStringLiteral("I"), i18n::phim(t("trim.in_tip")));
    btn_set_out =
        _trim_button(QStringLiteral("mark_out"), t("trim.out"), QStringLiteral("O"), i18n::phim(t("trim.out_tip")));
    btn_clear = _trim_button(QStringLiteral("trash"), t("trim.clear"), i18n::phim(QStringLiteral("⌥X")),
                             i18n::phim(t("trim.clear_tip")));
    row->addWidget(_bar_group({btn_set_in, btn_set_out, btn_clear}, look::SPACE[0]));
    row->addSpacing(look::PAD);

    btn_fit = tool_button(QStringLiteral("search"), i18n::phim(t("zoom.fit")), 18);
    btn_fit->setFixedSize(24, 24);
    // Text buttons for zoom steps, sized to match the 24-pixel fit button.
    auto step = [](const QString& text, const QString& tip) {
        auto* b = new QToolButton;
        b->setText(text);
        b->setObjectName(QStringLiteral("ZoomStep"));
        b->setFixedSize(24, 24);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    btn_zoom_out = step(QStringLiteral("−"), i18n::phim(t("zoom.out")));
    zoom_slider = new QSlider(Qt::Horizontal);
    zoom_slider->setObjectName(QStringLiteral("ZoomSlider"));
    // The slider's 0–100 range has no meaning of its own here; whoever drives it maps positions to
    // zoom levels.
    zoom_slider->setRange(0, 100);
    zoom_slider->setFixedSize(ZOOM_W, 24);
    // A slider asks to expand by default, which would spread its whole group.
    zoom_slider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    zoom_slider->setToolTip(t("zoom.tip"));
    zoom_slider->setAccessibleName(t("zoom.tip"));
    zoom_slider->setCursor(Qt::PointingHandCursor);
    btn_zoom_in = step(QStringLiteral("+"), i18n::phim(t("edit.zoom_in")));
    row->addWidget(_bar_group({btn_fit, btn_zoom_out, zoom_slider, btn_zoom_in}, 4));
    row->addStretch();
    return trim_bar;
}

void Chrome::set_status(const QString& text, const QString& tone) {
    // Does nothing before build_top_bar has created the pill.
    if (!status_chip) return;
    // Empty text hides the pill and clears its label.
    if (text.isEmpty()) {
        status_chip->hide();
        status_text->clear();
        return;
    }
    status_text->setText(text);
    // Setting the tone on the pill, its dot and its text together keeps their style rules in step.
    for (QWidget* w : {status_chip, static_cast<QWidget*>(status_dot), static_cast<QWidget*>(status_text)})
        set_style_prop(w, "tone", tone);
    status_chip->show();
}

void Chrome::_place_overlay(const QString& name) {
    // Skipped until the strip and both labels exist and the strip has a real width.
    if (!clip_strip || !clip_name || !clip_meta || clip_strip->width() <= 0) return;
    // The name gets the strip's width minus the meta label's width and three gaps; for example, a
    // 600-pixel strip with a 150-pixel meta label leaves 450 pixels less three gaps.
    const int room = clip_strip->width() - 3 * look::GAP - clip_meta->sizeHint().width();
    // 40 pixels or less leaves the label's text untouched.
    if (room <= 40) return;
    // A null name re-elides the label's current text to the new width.
    const QString text = name.isNull() ? clip_name->text() : name;
    // Middle elision keeps both the start of the name and its extension visible.
    clip_name->setText(clip_name->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
}

}  // namespace morvane::ui

/*
 * Builds the side column that edits the clip session's grade: sliders for light, colour, zoom,
 * rotation and crop, two offset boxes, crop-drag and trim check boxes, and a reset button. Each
 * edit writes into `_s.grade`, then `_grade_changed` resyncs the widgets, starts the single-shot
 * redraw timer and checks whether the framed picture changed. When the timer fires, `_grade_ve`
 * hands the grade to the view and emits `gifChanged`. `editCommitted` marks a finished edit and is
 * held back while `_holding` is set by a drag or scrub. The crop-drag mode lets the view edit the
 * crop fields, which come back through `_crop_dragged`, `_crop_released` and `_crop_closed`.
 */
#include "ui/app/adjust_column.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "look/theme.h"
#include "render/grade_ranges.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/session.h"
#include "ui/widgets/value_controls.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

namespace {

// A row of `field` over the range the render layer gives it.
GradeRow row(const char* field, const char* label_key, bool bipolar) {
    // A field with no range from the render layer gets a 0..0 row rather than failing.
    const render::GradeRange* r = render::grade_range(field);
    return {field, label_key, r ? r->lower : 0, r ? r->upper : 0, bipolar};
}

}  // namespace

// Order matters: the panel puts entries 0 to 3 in the light card and 4 to 6 in the colour card.
const GradeRow GRADE_ROWS[7] = {
    row("exposure", "grade.exposure", true),
    row("contrast", "grade.contrast", true),
    row("highlight", "grade.highlight", true),
    row("shadow", "grade.shadow", true),
    row("temp", "grade.temp", true),
    row("tint", "grade.tint", true),
    row("saturation", "grade.saturation", true),
};

namespace {

const GradeRow ZOOM_ROW = row("zoom", "grade.zoom", false);
const GradeRow ROTATE_ROW = row("rotate", "grade.rotate", true);
const GradeRow CROP_ROWS[4] = {
    row("crop_l", "grade.crop_left", false),
    row("crop_r", "grade.crop_right", false),
    row("crop_t", "grade.crop_top", false),
    row("crop_b", "grade.crop_bottom", false),
};
// The same four fields as CROP_ROWS, used to copy the crop between the view's grade and the
// session's grade.
constexpr const char* CROP_FIELDS[4] = {"crop_l", "crop_r", "crop_t", "crop_b"};

// Scrub step per pixel: half a unit on short ranges, one unit on long ones.
double step_for(const GradeRow& r) { return (r.upper - r.lower) <= 200 ? 0.5 : 1.0; }

// Rounds to nearest in the default rounding mode, so halves go to the even value: 2.5 gives 2 and
// 3.5 gives 4.
int whole(double v) { return static_cast<int>(std::nearbyint(v)); }

// The shape of the picture the GIF frames: the crop window while the frame
// is trimmed to it, else the whole frame.
std::array<double, 4> picture_of(const render::Grade& g) {
    // Any grade that does not trim, or that is flat, answers the same four numbers, so only crop
    // changes while trimming alter the picture.
    if (!g.trims()) return {0, 0, 1, 1};
    const render::Grade::Box b = g.crop_box();
    return {b.x, b.y, b.w, b.h};
}

}  // namespace

AdjustColumn::AdjustColumn(ClipSession& s, VideoView* view, QWidget* parent) : QFrame(parent), _s(s), _view(view) {
    // Single-shot and never restarted while active, so a burst of edits redraws once, REDRAW_MS
    // after the first of them.
    _redraw.setSingleShot(true);
    _redraw.setInterval(REDRAW_MS);
    connect(&_redraw, &QTimer::timeout, this, &AdjustColumn::_grade_ve);
    // Read before `picture_of` and the panel, since both depend on it: `trims()` consults it and
    // `chk_trim` starts from it.
    _s.grade.trim_to_crop = settings::get_bool("crop_trim", true);
    _picture = picture_of(_s.grade);
    _build_grade_panel();
    // The first grade reaches the view at once, not through the timer.
    if (_view) _view->set_grade(_s.grade);
}

void AdjustColumn::_build_grade_panel() {
    setObjectName(QStringLiteral("Sidebar"));
    setMinimumWidth(MIN_W);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SideScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The column's layers share a small window's height; this one scrolls.
    scroll->setMinimumHeight(look::LAYER_SCROLL_MIN);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SideContent"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(look::PAD, look::PAD, look::PAD, look::GAP);
    col->setSpacing(look::GAP);

    bool first = true;
    // Each card gets a title and a framed box; spacing goes only between cards, never before the
    // first. The box's layout is answered for its rows.
    auto card = [&](const char* title_key) {
        if (!first) col->addSpacing(look::SPACE[0]);
        first = false;
        auto* title = new QLabel(i18n::t(title_key));
        title->setObjectName(QStringLiteral("GroupTitle"));
        col->addWidget(title);
        auto* c = new QFrame;
        c->setObjectName(QStringLiteral("Card"));
        auto* lay = new QVBoxLayout(c);
        lay->setContentsMargins(look::GAP, look::GAP, look::GAP, look::GAP);
        lay->setSpacing(4);
        col->addWidget(c);
        return lay;
    };
    auto add_row = [&](QVBoxLayout* lay, const GradeRow& r) {
        const QString field = QString::fromLatin1(r.field);
        SliderRow::Options o;
        o.bipolar = r.bipolar;
        o.tappable = true;
        o.editable = true;
        o.step = step_for(r);
        auto* row = new SliderRow(i18n::t(r.label_key), r.lower, r.upper, whole(_s.grade.value(field)), o);
        // `_sync_grade` walks this map to refresh each slider from the grade.
        rows[field] = row;
        lay->addWidget(row);
        connect(row, &SliderRow::valueChanged, this, [this, field](int v) { _grade_set(field, v); });
        connect(row, &SliderRow::resetAsked, this, [this, field] { _grade_reset_one({field}); });
        // Pressing a slider holds commits until release, which then emits `editCommitted` through
        // `_grade_keo(false)`.
        connect(row->slider, &QSlider::sliderPressed, this, [this] { _grade_keo(true); });
        connect(row->slider, &QSlider::sliderReleased, this, [this] { _grade_keo(false); });
        connect(row->edit, &ScrubEdit::scrubbing, this, &AdjustColumn::_grade_keo);
    };

    QVBoxLayout* light = card("grade.g_light");
    for (int i = 0; i < 4; ++i) add_row(light, GRADE_ROWS[i]);
    QVBoxLayout* colour = card("grade.g_colour");
    for (int i = 4; i < 7; ++i) add_row(colour, GRADE_ROWS[i]);

    QVBoxLayout* transform = card("grade.g_transform");
    add_row(transform, ZOOM_ROW);
    {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("SliderRow"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(ROW_GAP);
        const QString label = i18n::t("grade.offset");
        pos_label = new TapLabel(label + QLatin1Char(':'));
        pos_label->setObjectName(QStringLiteral("Muted"));
        pos_label->setFixedWidth(LABEL_W);
        h->addWidget(pos_label);
        h->addStretch(1);
        for (const char* f : {"off_x", "off_y"}) {
            const QString field = QString::fromLatin1(f);
            auto* mark = new QLabel(field == QLatin1String("off_x") ? QStringLiteral("X") : QStringLiteral("Y"));
            mark->setObjectName(QStringLiteral("TileName"));
            const render::GradeRange* range = render::grade_range(f);
            auto* box = new ScrubEdit(range->lower, range->upper);
            box->setFixedWidth(56);
            box->setToolTip(i18n::t("grade.scrub_tip"));
            box->setAccessibleName(label + QLatin1Char(' ') + field);
            box->set_value(_s.grade.value(field));
            pos_boxes[field] = box;
            h->addWidget(mark);
            h->addWidget(box);
            // The position boxes repaint at full size while scrubbed.
            connect(box, &ScrubEdit::edited, this, [this, field](double v) { _grade_set(field, v); });
            // Sets `_holding` directly rather than through `_grade_keo`, so the view's mode is
            // left alone while these boxes scrub.
            connect(box, &ScrubEdit::scrubbing, this, [this](bool on) {
                _holding = on;
                if (!on) emit editCommitted();
            });
        }
        // Double-clicking the offset label resets both offsets in one change and one commit.
        connect(pos_label, &TapLabel::doubleClicked, this, [this] {
            _grade_reset_one({QStringLiteral("off_x"), QStringLiteral("off_y")});
        });
        transform->addWidget(line);
    }
    add_row(transform, ROTATE_ROW);

    QVBoxLayout* crop = card("grade.g_crop");
    for (const GradeRow& r : CROP_ROWS) add_row(crop, r);
    crop->addSpacing(4);
    chk_crop = new QCheckBox(i18n::t("grade.drag_crop"));
    chk_crop->setToolTip(i18n::t("grade.drag_tip"));
    crop->addWidget(chk_crop);
    connect(chk_crop, &QCheckBox::toggled, this, [this](bool on) {
        _toggle_crop_drag(on);
        emit cropDragChanged(on);
    });
    chk_trim = new QCheckBox(i18n::t("grade.trim_crop"));
    chk_trim->setToolTip(i18n::t("grade.trim_tip"));
    chk_trim->setChecked(_s.grade.trim_to_crop);
    crop->addWidget(chk_trim);
    connect(chk_trim, &QCheckBox::toggled, this, &AdjustColumn::_on_trim_toggled);

    col->addSpacing(4);
    auto* foot = new QHBoxLayout;
    foot->setSpacing(look::TIGHT);
    reset_btn = new QPushButton(i18n::t("grade.reset"));
    reset_btn->setObjectName(QStringLiteral("Primary"));
    reset_btn->setFixedHeight(look::CTRL_H);
    reset_btn->setCursor(Qt::PointingHandCursor);
    // The footer keeps its layout when `_sync_grade` hides the button on a flat grade.
    QSizePolicy keep = reset_btn->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    reset_btn->setSizePolicy(keep);
    connect(reset_btn, &QPushButton::clicked, this, &AdjustColumn::reset_grade);
    out_size = new QLabel;
    out_size->setObjectName(QStringLiteral("Muted"));
    out_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    foot->addWidget(reset_btn);
    foot->addStretch(1);
    foot->addWidget(out_size);
    col->addLayout(foot);
    col->addStretch(1);

    scroll->setWidget(content);
    // Runs last because it touches the rows, the boxes, `reset_btn` and `out_size`, which exist
    // only now.
    _sync_grade();
}

void AdjustColumn::_toggle_grade(bool on) {
    // Unchecking fires `toggled`, which also turns off the view's crop mode and emits
    // `cropDragChanged`.
    if (!on && chk_crop->isChecked()) chk_crop->setChecked(false);
    emit shownChanged(on);
}

// The value is stored as a whole number, so a scrubbed 12.6 becomes 13; the commit waits if a drag
// is still held.
void AdjustColumn::_grade_set(const QString& field, double value) {
    _s.grade.set(field, whole(value));
    _grade_changed();
    _commit_unless_held();
}

// Commits at once even while `_holding` is set.
void AdjustColumn::_grade_reset_one(const QStringList& fields) {
    for (const QString& f : fields) _s.grade.set(f, render::Grade::default_(f));
    _grade_changed();
    emit editCommitted();
}

void AdjustColumn::reset_grade() {
    _s.grade.reset();
    // Unchecking also leaves the view's crop mode through the `toggled` connection.
    chk_crop->setChecked(false);
    _grade_changed();
    emit editCommitted();
    emit notice(i18n::t("grade.was_reset"));
}

// Answers whether anything was reset. `_picture` is set to a default grade's picture before the
// early return, so the next `_check_picture` compares against the new clip; no commit, notice or
// `pictureChanged` is emitted.
bool AdjustColumn::reset_for_load() {
    // The new clip's picture is taken by the load itself: nothing to report.
    _picture = picture_of(render::Grade{});
    if (!adjusted() && !chk_crop->isChecked()) return false;
    chk_crop->setChecked(false);
    _s.grade.reset();
    _sync_grade();
    // The pending timed redraw is dropped and the flat grade is pushed immediately.
    _redraw.stop();
    _grade_ve();
    return true;
}

void AdjustColumn::_grade_changed() {
    _sync_grade();
    if (!_redraw.isActive()) _redraw.start();
    _check_picture();
}

// Emits `pictureChanged` only when the four numbers differ; an exposure change, for example,
// leaves them equal and emits nothing.
void AdjustColumn::_check_picture() {
    const std::array<double, 4> now = picture_of(_s.grade);
    if (now == _picture) return;
    _picture = now;
    emit pictureChanged();
}

void AdjustColumn::_commit_unless_held() {
    if (!_holding) emit editCommitted();
}

void AdjustColumn::_on_trim_toggled(bool on) {
    settings::set("crop_trim", on);
    _s.grade.trim_to_crop = on;
    _grade_changed();
}

// Like an edit, but the view is updated at once instead of after REDRAW_MS, and nothing is
// committed.
void AdjustColumn::_grade_restored() {
    _sync_grade();
    _redraw.stop();
    _grade_ve();
    _check_picture();
}

void AdjustColumn::_grade_ve() {
    if (_view) _view->set_grade(_s.grade);
    emit gifChanged();
}

bool AdjustColumn::adjusted() const { return !_s.grade.flat(); }

void AdjustColumn::_sync_grade() {
    for (auto& [field, row] : rows) row->set_value_silently(whole(_s.grade.value(field)));
    for (auto& [field, box] : pos_boxes)
        if (!box->hasFocus()) box->set_value(_s.grade.value(field));
    const bool on = adjusted();
    reset_btn->setVisible(on);
    // `adjustedChanged` fires only on a change between flat and adjusted, not on every sync.
    if (on != _was_adjusted) {
        _was_adjusted = on;
        emit adjustedChanged(on);
    }
    // The output size needs the open clip's dimensions; with no clip the label is cleared.
    if (_s.open()) {
        const auto [w, h] = _s.grade.out_size(_s.st.width, _s.st.height);
        out_size->setText(i18n::t("grade.out_size", {{"w", w}, {"h", h}}));
    } else {
        out_size->clear();
    }
}

void AdjustColumn::_grade_keo(bool holding) {
    _holding = holding;
    // Released holds commit the edit made while holding.
    if (_view) _view->set_nhanh(holding);
    if (!holding) emit editCommitted();
}

void AdjustColumn::_toggle_crop_drag(bool on) {
    if (!_view) return;
    _view->set_crop_mode(on);
    if (!on) return;
    // Focus moves to the view so it receives input while cropping.
    _view->setFocus(Qt::OtherFocusReason);
    emit notice(i18n::t("grade.drag_tip"));
}

void AdjustColumn::_crop_dragged() {
    if (!_view) return;
    const render::Grade& dragged = _view->grade();
    // The view already shows the dragged crop, so only the session's grade and the widgets are
    // updated and the GIF is told directly, with no timed redraw.
    for (const char* f : CROP_FIELDS) _s.grade.set(QString::fromLatin1(f), dragged.value(QString::fromLatin1(f)));
    _sync_grade();
    emit gifChanged();
    _check_picture();
}

void AdjustColumn::_crop_released() { emit editCommitted(); }

// With `keep` false the four crop fields return to 0; either way crop mode ends and the result is
// committed.
void AdjustColumn::_crop_closed(bool keep) {
    if (!keep)
        for (const char* f : CROP_FIELDS) _s.grade.set(QString::fromLatin1(f), 0.0);
    chk_crop->setChecked(false);
    _grade_changed();
    emit editCommitted();
}

}  // namespace morvane::ui

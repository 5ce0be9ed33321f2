/*
 * Builds the export side column: preset cards, a custom card of size, rate, quality, loop and fit
 * controls, a readout of the range and its estimated size, and the copy and export buttons. Each
 * control writes into the shared ClipSession's render settings and emits gifChanged, and a hand
 * edit drops the chosen preset through _after_edit. _syncing is raised while code sets the
 * controls, so their change handlers return instead of treating the update as an edit.
 * _sync_controls pushes the settings into the controls, and _sync_readout refreshes the enabled
 * states, the buttons and the readout from the session and from the byte counts set from outside.
 */
#include "ui/app/settings_column.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "common/textfmt.h"
#include "look/icons.h"
#include "look/theme.h"
#include "render/fit.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/session.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/value_controls.h"
#include "ui/widgets/video_view.h"

namespace morvane::ui {

using i18n::t;

namespace {

// Unpolish followed by polish makes the style sheet read dynamic properties such as "on", "off",
// "running" and "tone" again; setProperty by itself does not restyle the widget.
void restyle(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QLabel* group_title(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QStringLiteral("GroupTitle"));
    return l;
}

// The frame's layout is a QVBoxLayout, and callers cast layout() back to it to add rows.
QFrame* card_frame(int spacing) {
    auto* f = new QFrame;
    f->setObjectName(QStringLiteral("Card"));
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(look::GAP, look::GAP, look::GAP, look::GAP);
    v->setSpacing(spacing);
    return f;
}

// Stands in for every value while no clip is open: readout values, size fields and the size
// chooser's only item.
const QString DASH = QStringLiteral("—");

// A row of the custom card: the label `key` and ":" at the label width,
// then a chooser named after it, which the row returns in `combo`.
QHBoxLayout* chooser_row(const char* key, HopChon*& combo) {
    auto* row = new QHBoxLayout;
    row->setSpacing(ROW_GAP);
    auto* lbl = new QLabel(t(key) + QLatin1Char(':'));
    lbl->setObjectName(QStringLiteral("Muted"));
    lbl->setFixedWidth(LABEL_W);
    combo = new HopChon(false);
    combo->setFixedHeight(ROW_H);
    combo->setCursor(Qt::PointingHandCursor);
    combo->setAccessibleName(t(key));
    row->addWidget(lbl);
    row->addWidget(combo, 1);
    return row;
}

}  // namespace

// ---------------------------------------------------------------- PresetCard

PresetCard::PresetCard(const render::Preset& preset, int position, QWidget* parent) : QFrame(parent), _preset(preset) {
    // The "on" and "off" properties start out false so that selectors on them match from the first
    // paint; set_on and set_off change them later.
    setObjectName(QStringLiteral("Preset"));
    setProperty("on", false);
    setProperty("off", false);
    setProperty("khoi", true);
    setFixedHeight(BOX_H);
    setCursor(Qt::PointingHandCursor);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(0);
    v->addStretch(1);
    auto* title = new QLabel(t(preset.title_key));
    title->setObjectName(QStringLiteral("PresetTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* spec = new QLabel(preset.spec());
    spec->setObjectName(QStringLiteral("PresetSpec"));
    spec->setAlignment(Qt::AlignCenter);
    v->addWidget(title);
    v->addWidget(spec);
    v->addStretch(1);
    // The tooltip ends with the card's position in the row, counted from 1 by the column's build
    // loop.
    setToolTip(t(preset.note_key) + QStringLiteral("  (%1)").arg(position));
    // Tab reaches the card, Space or Enter picks it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(t("keys.preset", {{"name", t(preset.title_key)}}));
    setAccessibleDescription(t(preset.note_key));
}

bool PresetCard::event(QEvent* e) {
    // The window's Space (play) would take the key before the card sees it.
    if (e->type() == QEvent::ShortcutOverride && picks(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QFrame::event(e);
}

bool PresetCard::picks(const QKeyEvent* e) {
    const int k = e->key();
    // Any modifier disqualifies the key, so Shift+Space or Ctrl+Enter is left to other handlers.
    return e->modifiers() == Qt::NoModifier && (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter);
}

void PresetCard::keyPressEvent(QKeyEvent* e) {
    if (!picks(e)) {
        QFrame::keyPressEvent(e);
        return;
    }
    // A disabled card still accepts the pick key but emits nothing, so the key does not reach the
    // window's handlers either.
    if (!_off) emit picked(_preset.key);
    e->accept();
}

void PresetCard::mousePressEvent(QMouseEvent* e) {
    if (_off) {
        // Ignoring the press lets it pass on to the parent instead of picking the card.
        e->ignore();
        return;
    }
    emit picked(_preset.key);
}

void PresetCard::set_on(bool on) {
    _on = on;
    setProperty("on", on);
    // The labels' colours hang on the card's state too.
    _restyle();
}

void PresetCard::set_off(bool off) {
    // An unchanged state returns early; _sync_readout calls this for every card on each sync, and
    // the early return spares the card and its labels a repolish.
    if (off == _off) return;
    _off = off;
    setProperty("off", off);
    setCursor(off ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _restyle();
}

void PresetCard::_restyle() {
    restyle(this);
    for (QLabel* l : findChildren<QLabel*>()) restyle(l);
}

// ------------------------------------------------------------ SettingsColumn

int SettingsColumn::loop_for_plays(int plays) {
    // Maps a play count to the stored loop value: 0 (forever) stays 0, one play becomes -1, and n
    // plays become n-1 repeats capped at 65535, e.g. 3 plays gives 2. A negative count is treated
    // as forever.
    if (plays <= 0) return 0;
    return plays == 1 ? -1 : std::min(plays - 1, 65535);
}

int SettingsColumn::plays_for_loop(int loop) {
    // The inverse mapping: 0 stays 0, any negative loop reads as one play, and n repeats give n+1
    // plays after the 65535 cap, so a round trip returns p for every p from 0 to 65536.
    if (loop == 0) return 0;
    return loop < 0 ? 1 : std::min(loop, 65535) + 1;
}

// Only these heights get a quality label; any other step answers null, and its item shows just the
// size.
const char* SettingsColumn::dim_title_key(int step) {
    switch (step) {
        case 1440:
        case 1080:
            return "preset.high";
        case 720:
            return "preset.medium";
        case 480:
            return "preset.low";
        default:
            return nullptr;
    }
}

// The width keeps the source's shape at the step height, with src_h floored at 1; e.g. step 720 on
// 1920×1080 gives 1920·720/1080 = 1280 before render::even.
QString SettingsColumn::dim_item_text(int step, int src_w, int src_h) {
    QString text;
    if (const char* key = dim_title_key(step)) text = t(key) + QLatin1Char(' ');
    const int h = render::even(step);
    const int w = render::even(static_cast<double>(src_w) * step / std::max(1, src_h));
    return text + QStringLiteral("%1p, %2×%3").arg(step).arg(w).arg(h);
}

SettingsColumn::SettingsColumn(ClipSession& s, Timeline* timeline, VideoView* view, QWidget* parent)
    : QFrame(parent), _s(s), _timeline(timeline), _view(view), _copy_hint(i18n::phim(QStringLiteral("⌘C"))) {
    setObjectName(QStringLiteral("Sidebar"));
    setMinimumWidth(MIN_W);
    // The encoder path, the loop count and bounce are the user's standing
    // choices, not a preset's.
    _s.st.best = settings::get_bool("best_quality", false);
    // Passing the stored loop through plays_for_loop and back normalises it: any negative becomes
    // -1, and values above 65535 are capped.
    _s.st.loop = loop_for_plays(plays_for_loop(int(settings::get_number("gif_loop", 0))));
    _s.st.bounce = settings::get_bool("gif_bounce", false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("SideScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The content is built before the foot, and _sync_readout runs last because it touches widgets
    // that both builders create.
    scroll->setWidget(_build_content());
    // The column's layers share a small window's height; the settings scroll.
    scroll->setMinimumHeight(look::LAYER_SCROLL_MIN);
    col->addWidget(scroll, 1);
    col->addWidget(_build_foot());
    _fill_dim_combo();
    _sync_readout();
}

QWidget* SettingsColumn::_build_content() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SideContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(look::PAD, look::PAD, look::PAD, look::GAP);
    v->setSpacing(look::GAP);

    v->addWidget(group_title(t("side.preset")));
    auto* row = new QHBoxLayout;
    row->setSpacing(look::TIGHT);
    int pos = 0;
    for (const render::Preset& pr : render::PRESETS()) {
        auto* card = new PresetCard(pr, ++pos);
        connect(card, &PresetCard::picked, this, &SettingsColumn::_pick_preset);
        // cards keeps every card, so a pick, a clear and the enabled state can be applied to all
        // of them.
        cards.push_back(card);
        row->addWidget(card, 1);
    }
    v->addLayout(row);

    v->addSpacing(look::SPACE[0]);
    v->addWidget(group_title(t("side.custom")));
    QFrame* custom = card_frame(look::TIGHT);
    auto* cv = static_cast<QVBoxLayout*>(custom->layout());

    QHBoxLayout* size_row = chooser_row("side.size", dim_combo);
    // currentIndexChanged also fires when code changes the index, which is why _on_dim_combo
    // checks _syncing.
    connect(dim_combo, &QComboBox::currentIndexChanged, this, &SettingsColumn::_on_dim_combo);
    cv->addLayout(size_row);

    auto* wh_row = new QHBoxLayout;
    wh_row->setSpacing(ROW_GAP);
    auto* wh_lbl = new QLabel(t("side.wh") + QLatin1Char(':'));
    wh_lbl->setObjectName(QStringLiteral("Muted"));
    wh_lbl->setFixedWidth(LABEL_W);
    wh_row->addWidget(wh_lbl);
    // Digits only; the bounds are applied when the edit is finished, so a
    // value below the lowest can still be typed and then undone.
    static const QRegularExpression digits(QStringLiteral("\\d{0,5}"));
    // field points at the w_edit or h_edit member, so *field = e stores the new edit there;
    // `which` ("w" or "h") tells _on_size_typed which side was typed.
    for (auto [field, name, which] :
         {std::tuple{&w_edit, "side.width", "w"}, std::tuple{&h_edit, "side.height", "h"}}) {
        auto* e = new ONhap;
        e->setAlignment(Qt::AlignCenter);
        e->setFixedHeight(ROW_H);
        e->setAccessibleName(t(name));
        // An empty field passes the validator; _on_size_typed reads it as 0 and then applies its
        // SIDE_MIN check.
        e->setValidator(new QRegularExpressionValidator(digits, e));
        connect(e, &QLineEdit::editingFinished, this,
                [this, which = QString::fromLatin1(which)] { _on_size_typed(which); });
        *field = e;
    }
    auto* times = new QLabel(QStringLiteral("×"));
    times->setObjectName(QStringLiteral("Faint"));
    wh_row->addWidget(w_edit, 1);
    wh_row->addWidget(times);
    wh_row->addWidget(h_edit, 1);
    cv->addLayout(wh_row);
    size_note = new QLabel;
    size_note->setObjectName(QStringLiteral("Faint"));
    size_note->setWordWrap(true);
    size_note->hide();
    cv->addWidget(size_note);

    // The FPS slider moves over indices into render::FPS_STEPS, starting at index 3, not over
    // rates; _on_fps_slider maps an index to its rate.
    fps_row = new SliderRow(QStringLiteral("FPS"), 0, int(render::FPS_STEPS.size()) - 1, 3);
    connect(fps_row, &SliderRow::valueChanged, this, &SettingsColumn::_on_fps_slider);
    cv->addWidget(fps_row);
    q_row = new SliderRow(t("side.quality"), 10, 100, 70);
    connect(q_row, &SliderRow::valueChanged, this, &SettingsColumn::_on_quality_slider);
    cv->addWidget(q_row);
    chk_best = new QCheckBox(t("side.best"));
    chk_best->setToolTip(t("side.best_tip"));
    chk_best->setCursor(Qt::PointingHandCursor);
    chk_best->setChecked(_s.st.best);
    connect(chk_best, &QCheckBox::toggled, this, &SettingsColumn::_on_best_toggled);
    cv->addWidget(chk_best);

    QHBoxLayout* loop_row = chooser_row("side.loop", loop_combo);
    // Item data is a play count, 0 for forever; _select_loop looks the stored loop up by this data
    // and can insert a count that is not listed.
    loop_combo->addItem(t("side.loop_forever"), 0);
    for (int plays : LOOP_PLAYS) loop_combo->addItem(t("side.loop_times", {{"n", plays}}), plays);
    _syncing = true;
    _select_loop();
    _syncing = false;
    connect(loop_combo, &QComboBox::currentIndexChanged, this, &SettingsColumn::_on_loop_combo);
    chk_bounce = new QCheckBox(t("side.bounce"));
    chk_bounce->setToolTip(t("side.bounce_tip"));
    chk_bounce->setCursor(Qt::PointingHandCursor);
    chk_bounce->setChecked(_s.st.bounce);
    connect(chk_bounce, &QCheckBox::toggled, this, &SettingsColumn::_on_bounce_toggled);
    loop_row->addWidget(chk_bounce);
    cv->addLayout(loop_row);

    QHBoxLayout* fit_row = chooser_row("side.fit", fit_combo);
    // Editable so that a limit can be typed; NoInsert keeps typed text out of the list, and only
    // activated is connected, so a choice made by the user writes the setting but a change made by
    // code does not.
    fit_combo->setEditable(true);
    fit_combo->setInsertPolicy(QComboBox::NoInsert);
    // Item data is the limit in megabytes as a double, with 0.0 meaning no limit; _select_fit
    // finds the stored value by this data.
    fit_combo->addItem(t("side.fit_off"), 0.0);
    for (int mb : FIT_LIMITS_MB) fit_combo->addItem(t("side.fit_mb", {{"mb", mb}}), double(mb));
    _syncing = true;
    _select_fit();
    _syncing = false;
    connect(fit_combo, &QComboBox::activated, this, &SettingsColumn::_on_fit_combo);
    connect(fit_combo->lineEdit(), &QLineEdit::editingFinished, this, &SettingsColumn::_on_fit_typed);
    cv->addLayout(fit_row);
    v->addWidget(custom);

    v->addStretch(1);
    return content;
}

QWidget* SettingsColumn::_build_readout() {
    // What the range will give stays in sight with the buttons under it,
    // however little room the column's other layers leave the settings.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("SideReadout"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(look::GAP);
    v->addWidget(group_title(t("side.info")));
    QFrame* info = card_frame(look::SPACE[0]);
    auto* iv = static_cast<QVBoxLayout*>(info->layout());
    for (auto [key, label] : {std::pair{"range", "side.range"}, std::pair{"dur", "side.dur"},
                              std::pair{"speed", "side.speed"}, std::pair{"est", "side.est"}}) {
        auto* r = new QHBoxLayout;
        auto* l = new QLabel(t(label));
        l->setObjectName(QStringLiteral("Muted"));
        auto* value = new QLabel(DASH);
        value->setObjectName(QStringLiteral("Summary"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFont(tabular(value->font()));
        r->addWidget(l);
        r->addStretch(1);
        r->addWidget(value);
        iv->addLayout(r);
        // Each value label is kept in readout under its short key, which _sync_readout and
        // _sync_size_warning look up.
        readout[QString::fromLatin1(key)] = value;
    }
    fit_note = new QLabel;
    fit_note->setObjectName(QStringLiteral("Muted"));
    fit_note->setWordWrap(true);
    fit_note->hide();
    iv->addWidget(fit_note);
    v->addWidget(info);
    return box;
}

KeyButton* SettingsColumn::_foot_button(const QString& kind, const QString& text, bool primary, const QString& hint) {
    auto* b = new KeyButton(hint, 11, QColor(255, 255, 255, 179));
    b->setObjectName(primary ? QStringLiteral("PrimaryTool") : QStringLiteral("GhostTool"));
    b->setText(text);
    b->setIcon(look::icon(kind, primary ? look::Tint(Qt::white) : look::Tint(look::TEXT), 16));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(look::CTRL_H_BIG);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

QWidget* SettingsColumn::_build_foot() {
    auto* foot = new QWidget;
    foot->setObjectName(QStringLiteral("SideFoot"));
    // The two kinds of foot button; the application sheet has no rules for them.
    foot->setStyleSheet(
        QStringLiteral("QToolButton#PrimaryTool { background: %1; color: white; border: none; border-radius: 7px;"
                       " font-size: 13px; font-weight: 600; padding: 0 14px; }"
                       "QToolButton#PrimaryTool:hover { background: %2; }"
                       "QToolButton#PrimaryTool:pressed { background: %3; }"
                       "QToolButton#PrimaryTool:disabled { background: rgba(255, 255, 255, 0.08); color: %4; }"
                       "QToolButton#GhostTool { background: rgba(255, 255, 255, 0.10); color: %5; border: none;"
                       " border-radius: 7px; font-size: 12px; font-weight: 500; padding: 0 12px; }"
                       "QToolButton#GhostTool:hover { background: rgba(255, 255, 255, 0.15); }"
                       "QToolButton#GhostTool:pressed { background: rgba(255, 255, 255, 0.20); }"
                       "QToolButton#GhostTool:disabled { background: rgba(255, 255, 255, 0.05); color: %4; }")
            .arg(QLatin1String(look::ACCENT), QLatin1String(look::ACCENT_HOVER), QLatin1String(look::ACCENT_DIM),
                 QLatin1String(look::TEXT_FAINT), QLatin1String(look::TEXT)));
    auto* v = new QVBoxLayout(foot);
    v->setContentsMargins(look::PAD, look::GAP, look::PAD, look::PAD);
    v->setSpacing(look::TIGHT);
    v->addWidget(_build_readout());
    v->addSpacing(look::GAP - look::TIGHT);
    foot_bar = new ThanhChay;
    foot_bar->setObjectName(QStringLiteral("DlgBar"));
    foot_bar->setFixedHeight(18);
    foot_bar->setRange(0, 100);
    foot_bar->hide();
    v->addWidget(foot_bar);
    // Only the Copy button carries a key hint, _copy_hint, which _set_copy_rest puts back after a
    // run.
    btn_copy = _foot_button(QStringLiteral("copy"), t("act.copy"), true, _copy_hint);
    btn_copy->setToolTip(i18n::phim(t("act.copy_tip")));
    v->addWidget(btn_copy);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    btn_export = _foot_button(QStringLiteral("download"), t("act.export"), false, QString());
    btn_export->setToolTip(i18n::phim(t("act.export_tip")));
    btn_board = _foot_button(QStringLiteral("copy"), t("act.board"), false, QString());
    btn_board->setToolTip(i18n::phim(t("act.board_tip")));
    for (KeyButton* b : {btn_export, btn_board}) {
        b->setFixedHeight(look::CTRL_H);
        row->addWidget(b, 1);
    }
    v->addLayout(row);
    return foot;
}

QString SettingsColumn::_preset_default() {
    // The stored default preset, or "sd" when nothing is stored, goes through
    // render::default_preset_key.
    return render::default_preset_key(settings::get_text("default_preset", QStringLiteral("sd")));
}

// Rebuilds the settings from the preset for the current picture; without a clip only the rate,
// height and quality are taken, and the width is set to 0. Afterwards speed, reverse, best, loop
// and bounce are put back from the copy taken first.
void SettingsColumn::_pick_preset(const QString& key) {
    _s.preset_key = key;
    const render::Preset& pr = render::preset_by_key(key);
    for (PresetCard* c : cards) c->set_on(c->preset().key == pr.key);
    // What the playback controls and the encoder choice set is kept.
    const render::Settings kept = _s.st;
    if (_s.open()) {
        const auto [pw, ph] = _picture();
        _s.st = pr.settings(pw, ph);
    } else {
        _s.st.fps = pr.fps;
        _s.st.height = pr.height;
        _s.st.quality = pr.quality;
        _s.st.width = 0;
    }
    _s.st.speed = kept.speed;
    _s.st.reverse = kept.reverse;
    _s.st.best = kept.best;
    _s.st.loop = kept.loop;
    _s.st.bounce = kept.bounce;
    emit gifChanged();  // the readout follows through the export flow's answer
    // _sync_controls raises _syncing, so setting the sliders and fields here does not come back as
    // edits that would clear the preset just picked.
    _ve_lai_khung_xem();
    _sync_controls();
}

void SettingsColumn::_clear_preset() {
    _s.preset_key.clear();
    for (PresetCard* c : cards) c->set_on(false);
    // With a clip loaded the last item is Custom; it is selected under _syncing so _on_dim_combo
    // ignores it, and the earlier flag is restored so a call made inside another synced update
    // leaves that update's flag raised.
    const int custom = dim_combo->count() - 1;
    if (dim_combo->currentIndex() != custom) {
        const bool was = _syncing;
        _syncing = true;
        dim_combo->setCurrentIndex(custom);
        _syncing = was;
    }
}

// Item data is -1 for Original (and for the lone dash), each listed height below the picture's for
// a step, and 0 for Custom, which comes last. Once a clip has loaded, clip_name is set, so with no
// clip open the list keeps Original and Custom without sizes. E.g. with 720 and 480 in DIM_STEPS,
// a 720-high picture lists only 480, since Original already gives 720.
void SettingsColumn::_fill_dim_combo() {
    const bool was = _syncing;
    _syncing = true;
    dim_combo->clear();
    if (!_s.open() && !_s.clip_name) {
        // Before the first clip the chooser only holds a dash.
        dim_combo->addItem(DASH, -1);
    } else {
        const bool clip = _s.open();
        const auto [sw, sh] = clip ? _picture() : std::pair{0, 0};
        dim_combo->addItem(clip ? t("dyn.original_dim", {{"w", sw}, {"h", sh}}) : t("side.original"), -1);
        if (clip)
            for (int step : DIM_STEPS)
                if (step < sh) dim_combo->addItem(dim_item_text(step, sw, sh), step);
        dim_combo->addItem(t("side.custom_dim"), 0);
    }
    _syncing = was;
}

void SettingsColumn::_sync_controls() {
    _syncing = true;
    size_note->hide();
    const bool clip = _s.open();
    // Without a clip each side shows the dash; with one, a side of 0 shows as an empty field.
    auto side = [clip](int v) { return !clip ? DASH : v == 0 ? QString() : QString::number(v); };
    w_edit->setText(side(_s.st.width));
    h_edit->setText(side(_s.st.height));
    fps_row->set_value_silently(render::nearest_fps_index(_s.st.fps));
    q_row->set_value_silently(_s.st.quality);
    chk_best->setChecked(_s.st.best);
    chk_bounce->setChecked(_s.st.bounce);
    _select_loop();
    if (!clip) {
        dim_combo->setCurrentIndex(0);
        _syncing = false;
        return;
    }
    // The chooser selects the item whose data equals the height; a height equal to the picture's,
    // or to its even form, selects Original, and any other height selects Custom. E.g. on a
    // 1080-high picture a height of 720 selects a listed 720 step, while 600 selects Custom.
    int at = dim_combo->findData(_s.st.height);
    const int sh = _picture().second;
    if (at < 0 && (_s.st.height == sh || _s.st.height == render::even(sh))) at = 0;
    if (at < 0) at = dim_combo->count() - 1;
    dim_combo->setCurrentIndex(at);
    _syncing = false;
    fps_row->set_text(vn(shortest(_s.st.fps)));
    q_row->set_text(QString::number(_s.st.quality));
}

void SettingsColumn::set_busy(bool busy) {
    // The bar is hidden only when busy turns to idle, so a repeated set_busy(false) leaves a bar
    // shown by show_progress alone.
    if (_busy && !busy) foot_bar->hide();
    _busy = busy;
    _sync_readout();
}

void SettingsColumn::set_preview_bytes(qint64 bytes) {
    // A negative count means no value; _sync_readout then falls back to the measured size and,
    // after that, to the formula.
    _preview_bytes = bytes;
    _sync_readout();
}

void SettingsColumn::set_estimate_bytes(qint64 bytes) {
    _measured_bytes = bytes;
    _sync_readout();
}

void SettingsColumn::_sync_size_warning(qint64 bytes) {
    // Nothing is blocked: the size takes the warning tone and Copy GIF says why.
    const double warn_mb = settings::get_number("size_warn_mb", 25);
    // The limit is in mebibytes, e.g. 25 gives 26,214,400 bytes. A negative byte count, as used
    // with no clip, or a limit of 0 or less never warns.
    const bool over = bytes >= 0 && warn_mb > 0 && double(bytes) > warn_mb * 1048576.0;
    QLabel* est = readout["est"];
    // The tone is changed and repolished only when it differs from the current one.
    if (est->property("tone").toString() != (over ? QStringLiteral("warn") : QString())) {
        est->setProperty("tone", over ? QStringLiteral("warn") : QString());
        restyle(est);
    }
    // The tip is rebuilt from the base text each time, so a warning line never piles up across
    // calls.
    QString tip = i18n::phim(t("act.copy_tip"));
    if (over)
        tip += QStringLiteral("\n\n") + t("side.size_warn_tip", {{"size", human_size(bytes)},
                                                                 {"limit", human_size(qint64(warn_mb * 1048576.0))}});
    btn_copy->setToolTip(tip);
}

void SettingsColumn::_set_copy_rest() {
    btn_copy->setText(t("act.copy"));
    btn_copy->set_hint(_copy_hint);
}

void SettingsColumn::show_progress(bool shown, int percent, const QString& label) {
    // The range is reset to 0..100 on every call, and the label goes out through status with a
    // busy or an ok tone.
    foot_bar->setRange(0, 100);
    foot_bar->setValue(percent);
    foot_bar->setVisible(shown);
    emit status(label, shown ? QStringLiteral("busy") : QStringLiteral("ok"));
}

void SettingsColumn::_dat_nut_chay(bool running) {
    const bool clip = _s.open();
    // The running form is a stop, not a copy.
    if (btn_copy->property("running").toBool() != running) {
        btn_copy->setProperty("running", running);
        btn_copy->setIcon(
            look::icon(running ? QStringLiteral("close") : QStringLiteral("copy"), look::Tint(Qt::white), 16));
    }
    // While running, Copy becomes an enabled Cancel with no hint and the board button is disabled;
    // at rest both follow whether a clip is open.
    if (running) {
        btn_copy->setText(t("dl.cancel"));
        btn_copy->set_hint(QString());
        btn_copy->setEnabled(true);
    } else {
        _set_copy_rest();
        btn_copy->setEnabled(clip);
        btn_board->setEnabled(clip);
    }
    btn_export->setText(t("act.export"));
    btn_board->setText(t("act.board"));
    if (running) btn_board->setEnabled(false);
    // Export GIF is disabled during a render; it is enabled at rest with a clip.
    btn_export->setEnabled(!running && clip);
}

void SettingsColumn::_sync_readout() {
    const bool busy = _busy;
    const bool clip = _s.open();
    _dat_nut_chay(busy);
    // Each setting control is enabled only with a clip, and without one the preset cards are
    // turned off.
    dim_combo->setEnabled(clip);
    w_edit->setEnabled(clip);
    h_edit->setEnabled(clip);
    fps_row->setEnabled(clip);
    q_row->setEnabled(clip);
    chk_best->setEnabled(clip);
    loop_combo->setEnabled(clip);
    chk_bounce->setEnabled(clip);
    fit_combo->setEnabled(clip);
    for (PresetCard* c : cards) c->set_off(!clip);
    // The timeline gets the speed and direction on every sync, whether or not a clip is open.
    if (_timeline) _timeline->set_speed(_s.st.speed, _s.st.reverse);
    // The adjust column's output-size line follows the export size.
    emit readoutSynced();
    if (!clip) {
        for (auto& [key, label] : readout) label->setText(DASH);
        // -1 clears the warning tone and leaves the Copy tooltip at its plain text.
        _sync_size_warning(-1);
        return;
    }
    const double fps = _s.fps();
    const int in = _s.in_f;
    const int out = _s.out_f;
    const int frames = _s.sel_frames();
    const double seconds = frames / fps;
    // Speed is floored at 0.05, so a zero speed cannot divide by zero; e.g. 50 frames at 25 fps is
    // 2 s, which becomes 4 s at 50% speed.
    const double out_seconds = seconds / std::max(0.05, _s.st.speed);
    readout["range"]->setText(frame_stamp(in, fps, decimal_mark()) + QStringLiteral(" → ") +
                              frame_stamp(out, fps, decimal_mark()));
    QString dur = dur_text(frames, fps);
    // The second duration is added only when speed differs from 1 by more than 1e-6; e.g. 4 s at
    // 25 fps passes 100 frames to dur_text after round_even.
    if (std::abs(_s.st.speed - 1.0) > 1e-6)
        dur += QStringLiteral("  →  ") + dur_text(round_even(out_seconds * fps), fps);
    readout["dur"]->setText(dur);
    QString speed = vn(shortest(_s.st.speed * 100)) + QLatin1Char('%');
    if (_s.st.reverse) speed += QStringLiteral("  ·  ") + t("misc.reverse_tag");
    readout["speed"]->setText(speed);
    // The fresh preview's real size; else the size measured on the picture;
    // until that is in, the formula's.
    qint64 bytes = _preview_bytes;
    if (_preview_bytes >= 0) {
        readout["est"]->setText(human_size(bytes));
    } else if (_measured_bytes >= 0) {
        bytes = _measured_bytes;
        readout["est"]->setText(t("side.est_measured", {{"size", human_size(bytes)}}));
    } else {
        bytes = _s.st.estimate_bytes(seconds);
        readout["est"]->setText(QStringLiteral("~ ") + human_size(bytes));
    }
    _sync_size_warning(bytes);
}

void SettingsColumn::_ve_lai_khung_xem() {
    if (_s.open() && _view) _view->set_grade(_s.grade);
}

void SettingsColumn::_after_edit(bool repaint_view, bool sync_controls) {
    // Each hand edit drops the chosen preset first, which also moves the size chooser to Custom;
    // when sync_controls is set, _sync_controls may then move the chooser back to the item that
    // matches the new height.
    _clear_preset();
    // The readout follows through the export flow's answer, once.
    emit gifChanged();
    if (repaint_view) _ve_lai_khung_xem();
    if (sync_controls) _sync_controls();
}

void SettingsColumn::_on_dim_combo(int index) {
    if (_syncing || !_s.open() || index < 0) return;
    const int data = dim_combo->itemData(index).toInt();
    // Custom changes no size and only drops the preset; Original (-1) and a height step resize
    // through _size_for_step.
    if (data == 0) {
        _clear_preset();
        return;
    }
    _size_for_step(data);
    _after_edit(true, true);
}

void SettingsColumn::_on_size_typed(const QString& which) {
    if (_syncing || !_s.open()) return;
    ONhap* field = which == QLatin1String("w") ? w_edit : h_edit;
    // Only typed text is an edit: the focus passing through a field (Tab)
    // changes nothing, so neither the size nor the chosen preset moves.
    if (!field->isModified()) return;
    field->setModified(false);
    const QString text = field->text().trimmed();
    bool ok = true;
    // An empty field reads as 0; the validator's limit of five digits keeps the value well inside
    // long long.
    const long long v = text.isEmpty() ? 0 : text.toLongLong(&ok);
    if (!ok) return;
    // Below SIDE_MIN the fields are refilled from the settings, which undoes what was typed.
    if (v < SIDE_MIN) {
        _sync_controls();
        return;
    }
    // The typed side stays as typed when the GIF can have it; the other
    // follows the shape of the picture the GIF frames.
    const int kept = render::even(static_cast<double>(std::min<long long>(v, SIDE_MAX)));
    const auto [pw, ph] = _picture();
    // The other side follows the picture's shape, or 16:9 when no size is known; e.g. width 640 on
    // a 1920×1080 picture gives a height of 640 / (16/9) = 360 before render::even.
    const double ar = pw > 0 && ph > 0 ? double(pw) / ph : 16.0 / 9.0;
    if (which == QLatin1String("w")) {
        _s.st.width = kept;
        _s.st.height = render::even(kept / ar);
    } else {
        _s.st.height = kept;
        _s.st.width = render::even(kept * ar);
    }
    // _after_edit runs _sync_controls, which hides size_note, so the note is set only after it.
    _after_edit(true, true);
    // Said beside the field, since the number shown is not the one typed.
    if (v > SIDE_MAX)
        size_note->setText(t("side.max_note", {{"max", SIDE_MAX}, {"typed", v}, {"kept", kept}}));
    else if (kept != v)
        size_note->setText(t("side.even_note", {{"typed", v}, {"kept", kept}}));
    size_note->setVisible(kept != v);
}

std::pair<int, int> SettingsColumn::_picture() const {
    if (!_s.open()) return {0, 0};
    // The picture the GIF frames is the source size passed through the grade's picture_size; size
    // and shape calculations use it instead of the raw source size.
    return _s.grade.picture_size(_s.info->width, _s.info->height);
}

void SettingsColumn::_size_for_step(int step) {
    const auto [sw, sh] = _picture();
    // -1 stands for the picture's full height, and any step is capped at the picture's height;
    // e.g. step 480 on 1920×1080 gives a width of 1920·480/1080 ≈ 853.3 before render::even.
    const int h = std::min(step == -1 ? sh : step, sh);
    _s.st.height = render::even(h);
    _s.st.width = render::even(static_cast<double>(sw) * h / std::max(1, sh));
}

void SettingsColumn::_on_picture_changed() {
    if (!_s.open()) return;
    // What the user chose, taken again on the new picture: the preset, the
    // chooser's step (or Original), or a typed width with the height
    // following the new shape.
    const int chosen = dim_combo->currentData().toInt();
    _fill_dim_combo();
    if (!_s.preset_key.isEmpty()) {
        _pick_preset(_s.preset_key);
        return;
    }
    if (chosen != 0) {
        _size_for_step(chosen);
    } else {
        const auto [pw, ph] = _picture();
        // Custom keeps the typed width and derives the height again from the new shape, e.g. width
        // 640 on 1280×720 gives 360 before render::even.
        _s.st.height = render::even(static_cast<double>(_s.st.width) * ph / std::max(1, pw));
    }
    emit gifChanged();
    _sync_controls();
}

void SettingsColumn::_on_fps_slider(int index) {
    if (_syncing) return;
    // The index is clamped to FPS_STEPS before the rate is looked up.
    const int i = std::clamp(index, 0, int(render::FPS_STEPS.size()) - 1);
    _s.st.fps = render::FPS_STEPS[i];
    fps_row->set_text(vn(shortest(_s.st.fps)));
    // Rate and quality moves skip the view repaint and the control sync: only the preset is
    // cleared and gifChanged is sent.
    _after_edit(false, false);
}

void SettingsColumn::_on_quality_slider(int value) {
    if (_syncing) return;
    _s.st.quality = value;
    q_row->set_text(QString::number(value));
    _after_edit(false, false);
}

void SettingsColumn::_on_best_toggled(bool on) {
    if (_syncing) return;
    _s.st.best = on;
    // Best, loop and bounce are written to the settings as well, and the constructor reads them
    // back from there.
    settings::set("best_quality", on);
    // Not a hand edit of the preset's numbers: the chosen card stays.
    emit gifChanged();
}

void SettingsColumn::_select_loop() {
    const int plays = plays_for_loop(_s.st.loop);
    int at = loop_combo->findData(plays);
    if (at < 0) {
        // A count stored by hand: offered in its place among the others.
        at = 1;
        while (at < loop_combo->count() && loop_combo->itemData(at).toInt() < plays) ++at;
        loop_combo->insertItem(at, t("side.loop_times", {{"n", plays}}), plays);
    }
    loop_combo->setCurrentIndex(at);
}

void SettingsColumn::_on_loop_combo(int index) {
    if (_syncing || index < 0) return;
    // The play count becomes the stored loop value, e.g. 3 plays stores 2.
    _s.st.loop = loop_for_plays(loop_combo->itemData(index).toInt());
    settings::set("gif_loop", _s.st.loop);
    emit gifChanged();
}

void SettingsColumn::_on_bounce_toggled(bool on) {
    if (_syncing) return;
    _s.st.bounce = on;
    settings::set("gif_bounce", on);
    emit gifChanged();
}

void SettingsColumn::_select_fit() {
    // A negative stored limit is read as 0, which means no limit.
    const double mb = std::max(0.0, settings::get_number("fit_limit_mb", 0));
    const int at = fit_combo->findData(mb);
    if (at >= 0) {
        fit_combo->setCurrentIndex(at);
    } else {
        // A typed limit: shown as text, not added to the list.
        fit_combo->setCurrentIndex(-1);
        // Index -1 clears the selection so that the limit's text can stand in the edit field.
        fit_combo->setEditText(t("side.fit_mb", {{"mb", vn(shortest(mb))}}));
    }
}

void SettingsColumn::_on_fit_combo(int index) {
    if (_syncing || index < 0) return;
    settings::set("fit_limit_mb", fit_combo->itemData(index).toDouble());
    // The combo is then reselected from the stored value, so it shows what was written.
    _select_fit();
}

void SettingsColumn::_on_fit_typed() {
    if (_syncing) return;
    const QString text = fit_combo->currentText().trimmed();
    // Text that matches a listed item counts as picking that item.
    const int at = fit_combo->findText(text);
    if (at >= 0) {
        _on_fit_combo(at);
        return;
    }
    // A size as typed; what is no size leaves the limit as it was.
    if (const std::optional<long long> bytes = render::parse_size_limit(text))
        settings::set("fit_limit_mb", double(*bytes) / 1e6);
    _syncing = true;
    // The field is redrawn from the limit now stored, replacing whatever text was typed.
    _select_fit();
    _syncing = false;
}

void SettingsColumn::show_fit(const QString& text) {
    fit_note->setText(text);
    // An empty text hides the note.
    fit_note->setVisible(!text.isEmpty());
}

}  // namespace morvane::ui

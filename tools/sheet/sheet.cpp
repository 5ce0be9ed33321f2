// Renders every icon kind in a few colours and sizes, a sample of each shared
// widget in its states, and the video view and timeline in theirs, to one PNG
// sheet for a look by eye:
//   QT_QPA_PLATFORM=offscreen morvane_sheet sheet.png
#include "look/icons.h"
#include "look/icons_svg.h"
#include "look/theme.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/value_controls.h"
#include "ui/widgets/video_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace morvane;

namespace {

// The icon kinds drawn by icon_sheet, one row each, passed unchanged to look::pixmap; 61 names, so
// the sheet has two columns of 31 and 30 rows.
const QStringList KINDS{
    "play",         "pause",         "loop",         "step_back", "step_fwd",   "jump_start", "jump_end",
    "prev_issue",   "next_issue",    "tri_left",     "tri_right", "reverse",    "mark_in",    "mark_out",
    "fullscreen",   "gear",          "camera",       "eye",       "eye_off",    "marker",     "pen",
    "tr_cross",     "tr_additive",   "tr_blur",      "lock",      "lock_open",  "arrow",      "blade",
    "applogo",      "plus",          "heart",        "star",      "clock",      "info",       "export_box",
    "grid",         "globe",         "sliders",      "search",    "filter",     "sort",       "more",
    "chevron_left", "chevron_right", "chevron_down", "panel",     "panel_left", "trash",      "ai_badge",
    "view_single",  "view_split",    "download",     "folder",    "rescan",     "warn",       "undo",
    "redo",         "copy",          "wand",         "send",      "file_update"};

// Icons: one row per kind; columns: sizes 16, 20, 24 and 48 in TEXT_DIM, then
// TEXT, ACCENT, AI and filled, on the window ground.
QImage icon_sheet() {
    // Each 56 px row holds 52 px cells with 2 px of ground above and below. name_w reserves the
    // left strip where the kind's name is written.
    const int row_h = 56, name_w = 110;
    const int sizes[] = {16, 20, 24, 48};
    // 2 × 4 sizes + 4 single 24 px variants = 12 cells, matching the twelve put calls below. If a
    // call is added without changing this, the extra cells spill past block_w into the next
    // column.
    const int cols = 2 * int(std::size(sizes)) + 4;
    // Rounds up, so an odd count puts the extra kind in the first column: 61 kinds give 31 rows,
    // then 30.
    const int per_col = (KINDS.size() + 1) / 2;
    // 110 + 12 × 56 = 782 px per block, so the image is 2 × 782 + 20 = 1584 wide and 31 × 56 + 10
    // = 1746 high. main reuses this width for the other two sheets.
    const int block_w = name_w + cols * 56;
    QImage img(2 * block_w + 20, per_col * row_h + 10, QImage::Format_ARGB32_Premultiplied);
    // Keeps painter coordinates equal to image pixels. Pixmaps with their own device pixel ratio
    // are placed by their device-independent size below.
    img.setDevicePixelRatio(1);
    img.fill(QColor(look::BG));
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    for (int i = 0; i < KINDS.size(); ++i) {
        const QString& kind = KINDS[i];
        // Kinds fill the first column top to bottom, then the second. For example, i = 31 gives
        // column 1, x0 = 782 + 20 + 5 = 807 and y0 = 5.
        const int x0 = (i / per_col) * (block_w + 20) + 5;
        const int y0 = (i % per_col) * row_h + 5;
        p.setPen(QColor(look::TEXT_FAINT));
        p.drawText(QRect(x0, y0, name_w, row_h), Qt::AlignVCenter | Qt::AlignLeft, kind);
        int x = x0 + name_w;
        // Captures x by reference and moves it 56 px per cell, so the order of put calls is the
        // order of columns. Each pixmap is centred in a 52 × 52 square of the given ground; a 16
        // px icon sits 18 px in from the square's edge.
        auto put = [&](const QPixmap& pm, const QColor& ground) {
            // Uses the logical size, so a pixmap drawn at twice the density is still centred by
            // its on-screen size.
            const QSizeF s = pm.deviceIndependentSize();
            p.fillRect(QRect(x, y0 + 2, 52, 52), ground);
            p.drawPixmap(QPointF(x + (52 - s.width()) / 2, y0 + 2 + (52 - s.height()) / 2), pm);
            x += 56;
        };
        // The first eight cells show each size twice: TEXT_DIM on BG, then TEXT on PANEL.
        for (int s : sizes) put(look::pixmap(kind, look::TEXT_DIM, s), QColor(look::BG));
        for (int s : sizes) put(look::pixmap(kind, look::TEXT, s), QColor(look::PANEL));
        put(look::pixmap(kind, look::ACCENT, 24), QColor(look::BG));
        put(look::pixmap(kind, look::AI, 24), QColor(look::BG));
        // The last two cells pass look::pixmap's extra arguments at 24 px. The final one is drawn
        // on the TOOLBAR ground.
        put(look::pixmap(kind, look::TEXT, 24, true), QColor(look::BG));
        put(look::pixmap(kind, look::TEXT, 24, false, 3.0), QColor(look::TOOLBAR));
    }
    return img;
}

// ---- Widgets -------------------------------------------------------------------------

template <class W>
W* hovered(W* w) {
    // Sets the flag a real pointer would set, so hover styling shows without a mouse on the
    // offscreen platform. The widget is returned, so calls can wrap a constructor inline.
    w->setAttribute(Qt::WA_UnderMouse, true);
    return w;
}

// Like hovered, returns its argument, so a widget can be built and disabled in one expression.
template <class W>
W* disabled(W* w) {
    w->setEnabled(false);
    return w;
}

// The object name is what a style sheet's #Name selector matches, e.g. "Primary" or "Ghost" below.
QPushButton* button(const char* name, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Always checkable, so passing checked = true shows the checked look. The 28 × 28 box leaves 5 px
// around the 18 px icon. With a null name, no object name is set.
QToolButton* tool(const char* kind, bool checked = false, const char* name = nullptr) {
    auto* b = new QToolButton;
    if (name) b->setObjectName(QString::fromLatin1(name));
    b->setIcon(look::icon(QString::fromLatin1(kind), look::TEXT_DIM, 18));
    b->setIconSize(QSize(18, 18));
    b->setCheckable(true);
    b->setChecked(checked);
    b->setFixedSize(28, 28);
    return b;
}

// A frame holding a 6 px dot and a label, with object names StatusChip, StatusDot and StatusText.
QWidget* status_chip(const char* tone, const QString& text) {
    auto* chip = new QFrame;
    chip->setObjectName(QStringLiteral("StatusChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto* dot = new QFrame;
    dot->setObjectName(QStringLiteral("StatusDot"));
    dot->setFixedSize(6, 6);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("StatusText"));
    row->addWidget(dot);
    row->addWidget(label);
    // The tone goes on all three widgets, so a rule can colour the frame, the dot and the text
    // separately for "ok", "busy" or "bad".
    for (QWidget* w : {static_cast<QWidget*>(chip), static_cast<QWidget*>(dot), static_cast<QWidget*>(label)})
        ui::set_style_prop(w, "tone", QString::fromLatin1(tone));
    return chip;
}

// With a null prop no dynamic property is set. Otherwise the property named by prop (here "on",
// "off" or "picked") is set to true. The fixed 130 px width makes the cards line up side by side.
QWidget* card(const char* name, const char* prop, const QString& title, const QString& spec) {
    auto* c = new QFrame;
    c->setObjectName(QString::fromLatin1(name));
    if (prop) c->setProperty(prop, true);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 8, 10, 8);
    auto* t = new QLabel(title);
    t->setObjectName(QStringLiteral("PresetTitle"));
    auto* d = new QLabel(spec);
    d->setObjectName(QStringLiteral("PresetSpec"));
    col->addWidget(t);
    col->addWidget(d);
    c->setFixedWidth(130);
    return c;
}

// The pop-up rows of HopChon as they show: current row, a row under the pointer, a plain row.
QLabel* popup_rows() {
    // The combo lives on the stack and is destroyed at return. Only its delegate's painting
    // survives, in the image handed to the label, so no popup window has to open.
    ui::HopChon combo;
    combo.addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    // Row 1 ("Medium") is the current item, row 0 gets State_MouseOver below, and row 2 has
    // neither.
    combo.setCurrentIndex(1);
    // Three 30 px rows plus 7 px above and below: 3 × 30 + 14 = 104 px.
    QImage img(150, 3 * 30 + 14, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(look::BG));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The 0.5 offset puts the 1 px outline on pixel centres, and 149 × (height − 1) keeps it
    // inside the 150 px image.
    panel.addRoundedRect(QRectF(0.5, 0.5, 149, img.height() - 1), 10, 10);
    p.fillPath(panel, QColor(look::PANEL_2));
    p.strokePath(panel, QPen(QColor(255, 255, 255, 31), 1));
    auto* delegate = combo.view()->itemDelegate();
    for (int row = 0; row < 3; ++row) {
        QStyleOptionViewItem o;
        // Rows start 7 px down and are inset 6 px each side; for example, row 2's rect is (6, 67,
        // 138, 30).
        o.rect = QRect(6, 7 + 30 * row, 138, 30);
        o.font = combo.font();
        if (row == 0) o.state |= QStyle::State_MouseOver;
        delegate->paint(&p, o, combo.model()->index(row, 0));
    }
    // The painter is ended before the image is turned into a pixmap, so the copy holds every row.
    p.end();
    auto* l = new QLabel;
    l->setPixmap(QPixmap::fromImage(img));
    return l;
}

// The caption's fixed 150 px makes every row's samples start at the same x. The trailing stretch
// keeps samples packed to the left rather than spread across the board.
QWidget* line(const QString& caption, std::initializer_list<QWidget*> items) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("Bare"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* c = new QLabel(caption);
    c->setObjectName(QStringLiteral("Faint"));
    c->setFixedWidth(150);
    row->addWidget(c);
    for (QWidget* item : items) row->addWidget(item, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return w;
}

// Only a note: the sheet is still written, just without the focused line edit's ring.
void err_focus() { QTextStream(stderr) << "note: the sample window did not become active; no focus ring shown\n"; }

// Every sample is added through layouts, which parents it to board, so deleting board at the end
// frees them all.
QImage widget_sheet(int width) {
    auto* board = new QWidget;
    // Lets the application style sheet paint the board's own background.
    board->setAttribute(Qt::WA_StyledBackground);
    auto* col = new QVBoxLayout(board);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);

    col->addWidget(line("Primary", {button("Primary", "Copy GIF"), hovered(button("Primary", "Hover")),
                                    disabled(button("Primary", "Disabled"))}));
    auto* edit_beside = new QLineEdit(QStringLiteral("~/Desktop"));
    edit_beside->setFixedWidth(160);
    col->addWidget(line("Ghost + line edit", {button("Ghost", "Browse"), hovered(button("Ghost", "Hover")),
                                              disabled(button("Ghost", "Disabled")), edit_beside}));
    auto* placeholder = new QLineEdit;
    placeholder->setPlaceholderText(QStringLiteral("Placeholder"));
    placeholder->setFixedWidth(140);
    auto* focused = new QLineEdit(QStringLiteral("Focused"));
    focused->setFixedWidth(120);
    auto* off_edit = disabled(new QLineEdit(QStringLiteral("Disabled")));
    off_edit->setFixedWidth(120);
    col->addWidget(line("Line edits", {placeholder, focused, off_edit}));

    col->addWidget(line("Tool buttons", {tool("play"), hovered(tool("loop")), tool("loop", true),
                                         disabled(tool("trash")), tool("gear", false, "BarTool"),
                                         tool("panel", true, "BarTool"), hovered(tool("search", false, "BarTool"))}));
    // The constructor argument and the text are set separately; plain below gets no constructor
    // argument, for comparison.
    auto* in = new ui::KeyButton(QStringLiteral("I"));
    in->setText(QStringLiteral("IN"));
    in->setIcon(look::icon("mark_in", look::TEXT_DIM, 14));
    in->setIconSize(QSize(14, 14));
    in->setObjectName(QStringLiteral("TrimTool"));
    auto* out = disabled(new ui::KeyButton(QStringLiteral("O")));
    out->setText(QStringLiteral("OUT"));
    out->setIcon(look::icon("mark_out", look::TEXT_DIM, 14));
    out->setIconSize(QSize(14, 14));
    out->setObjectName(QStringLiteral("TrimTool"));
    auto* plain = new ui::KeyButton;
    plain->setText(QStringLiteral("No hint"));
    plain->setObjectName(QStringLiteral("TrimTool"));
    auto* speed = new QToolButton;
    speed->setObjectName(QStringLiteral("SpeedBtn"));
    speed->setText(QStringLiteral("1,5x"));
    // Sets the "on" style property true, so the button shows that variant of its rule.
    ui::set_style_prop(speed, "on", true);
    col->addWidget(line("KeyButton, SpeedBtn", {in, out, plain, speed}));

    auto* tick_on = new QCheckBox(QStringLiteral("Checked"));
    tick_on->setChecked(true);
    auto* tick_off_on = disabled(new QCheckBox(QStringLiteral("Disabled, checked")));
    tick_off_on->setChecked(true);
    col->addWidget(line("Tick boxes", {new QCheckBox(QStringLiteral("Off")),
                                       hovered(new QCheckBox(QStringLiteral("Hover"))), tick_on, tick_off_on}));

    auto* centred = new ui::HopChon(true);
    centred->addItems({QStringLiteral("480p"), QStringLiteral("720p")});
    centred->setFixedSize(110, 28);
    auto* left = new ui::HopChon(false);
    // The item's text is wider than the 150 px box it is shown in.
    left->addItem(QStringLiteral("A very long preset name that cannot fit"));
    left->setFixedSize(150, 28);
    auto* hop_off = disabled(new ui::HopChon(true));
    hop_off->addItem(QStringLiteral("Disabled"));
    hop_off->setFixedSize(110, 28);
    auto* onhap = new ui::ONhap;
    onhap->setText(QStringLiteral("ONhap"));
    onhap->setFixedSize(110, 28);
    auto* onhap_hover = hovered(new ui::ONhap);
    onhap_hover->setText(QStringLiteral("Hover"));
    onhap_hover->setFixedSize(90, 28);
    col->addWidget(line("HopChon, ONhap", {centred, left, hop_off, onhap, onhap_hover, popup_rows()}));

    auto rows = new QWidget;
    // A single fixed width, so every SliderRow below has the same slider length.
    rows->setFixedWidth(340);
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    // Option fields not named in the designated initializer keep their defaults; quality passes no
    // options at all.
    auto* fps = new ui::SliderRow(QStringLiteral("FPS"), 1, 50, 15, {.editable = true});
    auto* quality = new ui::SliderRow(QStringLiteral("Quality"), 0, 100, 70);
    // Replaces the shown value text for the value 70.
    quality->set_text(QStringLiteral("70 %"));
    auto* light = new ui::SliderRow(QStringLiteral("Light:"), -100, 100, -20, {.bipolar = true, .tappable = true});
    auto* colour = new ui::SliderRow(QStringLiteral("Colour"), -100, 100, 45, {.bipolar = true, .editable = true});
    auto* zero = new ui::SliderRow(QStringLiteral("Zero"), -100, 100, 0, {.bipolar = true});
    auto* off_row = disabled(new ui::SliderRow(QStringLiteral("Disabled"), -100, 100, 40, {.bipolar = true}));
    auto* off_plain = disabled(new ui::SliderRow(QStringLiteral("Disabled"), 0, 100, 60));
    for (QWidget* r : {static_cast<QWidget*>(fps), static_cast<QWidget*>(quality), static_cast<QWidget*>(light),
                       static_cast<QWidget*>(colour), static_cast<QWidget*>(zero), static_cast<QWidget*>(off_row),
                       static_cast<QWidget*>(off_plain)})
        rl->addWidget(r);
    col->addWidget(line("SliderRow", {rows}));

    std::vector<QWidget*> bars;
    // Range 0–100 on a 120 px bar: 1 is 1.2 px of fill and 50 is 60 px.
    for (int v : {0, 1, 50, 100}) {
        auto* b = new ui::ThanhChay;
        b->setRange(0, 100);
        b->setValue(v);
        b->setFixedSize(120, 6);
        bars.push_back(b);
    }
    col->addWidget(line("ThanhChay 0/1/50/100", {bars[0], bars[1], bars[2], bars[3]}));

    auto* pill = new ui::TheDangChay;
    // One pill gets a label and a value, the other only a label.
    pill->dat(QStringLiteral("Exporting GIF"), QStringLiteral("42 %"));
    auto* pill2 = new ui::TheDangChay;
    pill2->dat(QStringLiteral("Building preview"));
    col->addWidget(line("TheDangChay", {pill, pill2}));

    col->addWidget(line("Status chips",
                        {status_chip("ok", QStringLiteral("Ready")), status_chip("busy", QStringLiteral("Working")),
                         status_chip("bad", QStringLiteral("Failed"))}));
    auto* toast = new QLabel(QStringLiteral("Copied to clipboard"));
    toast->setObjectName(QStringLiteral("Toast"));
    col->addWidget(
        line("Toast, cards", {toast, card("Preset", "on", QStringLiteral("Chat"), QStringLiteral("480p 15 fps")),
                              card("Preset", nullptr, QStringLiteral("Mail"), QStringLiteral("360p 12 fps")),
                              card("Preset", "off", QStringLiteral("Slide"), QStringLiteral("n/a")),
                              card("Card", "picked", QStringLiteral("Picked card"), QStringLiteral("2 px accent"))}));

    // The snapshot is 240 px wide while each BongCot is 150 px, so 90 px of it cannot fit. The
    // painter's scope ends before the image is handed over.
    QImage shot(240, 40, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(look::PANEL));
    {
        QPainter sp(&shot);
        sp.setPen(QColor(look::TEXT));
        sp.drawText(shot.rect(), Qt::AlignCenter, QStringLiteral("column snapshot 0123456789"));
    }
    auto* stick_right = new ui::BongCot(shot, true);
    stick_right->setFixedSize(150, 40);
    auto* stick_left = new ui::BongCot(shot, false);
    stick_left->setFixedSize(150, 40);
    col->addWidget(line("BongCot right / left", {stick_right, stick_left}));

    // The message mixes ** markers, blank lines, '<' and '&', so the picture shows how the box
    // renders each.
    auto box = ui::_alert_box(
        nullptr, QStringLiteral("Could not save **clip.gif**.\n\nDisk full: <tmp> & co.\nTry again?"), true);
    box->adjustSize();
    auto* dialog = new QLabel;
    // The box is shown only long enough to grab it; the label keeps the pixmap after hide. box is
    // released when it leaves scope at the end of the function.
    box->show();
    dialog->setPixmap(box->grab());
    box->hide();
    col->addWidget(line("alert (ask)", {dialog}));

    // Fixing the width to the icon sheet's width lets adjustSize work out only the height from the
    // rows.
    board->setFixedWidth(width);
    board->adjustSize();
    board->show();
    // The line edit's focus ring needs an active window, so focus is set only after the wait.
    QApplication::setActiveWindow(board);
    if (!QTest::qWaitForWindowActive(board)) err_focus();
    focused->setFocus();
    // Lets focus and style changes be processed before the board is grabbed.
    QApplication::processEvents();
    const QImage img = board->grab().toImage();
    delete board;
    return img;
}

// ---- Video view and timeline -------------------------------------------------------------

// A stand-in frame: sky, ground, a sun and the frame number, so crops,
// letterboxing and tiles can be told apart by eye.
QImage scene(int w, int h, int n) {
    // RGB32 has no alpha; the gradient fills every pixel first.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    // Each frame turns both hues by 7°: n = 3 gives 221° at the top and 51° at the bottom.
    sky.setColorAt(0, QColor::fromHsv((200 + 7 * n) % 360, 150, 230));
    sky.setColorAt(1, QColor::fromHsv((30 + 7 * n) % 360, 120, 250));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(60, 120, 70));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(0, h * 0.68, w, h * 0.32));
    p.setBrush(QColor(255, 214, 90));
    // The sun moves with n % 10, from 0.2 w at 0 to 0.8 w at 9. For n = 3 on a 1600 px frame, x =
    // 0.4 × 1600 = 640.
    p.drawEllipse(QPointF(w * (0.2 + 0.6 * ((n % 10) / 9.0)), h * 0.35), h * 0.12, h * 0.12);
    QFont f = p.font();
    // At least 8 px: a 62 px tile gets 15 px digits and a 900 px frame gets 225 px.
    f.setPixelSize(std::max(8, h / 4));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, h * 0.6, w, h * 0.4), Qt::AlignCenter, QString::number(n));
    return img;
}

// Only the four crop fields are set; every other Grade field keeps its default.
render::Grade cropped() {
    render::Grade g;
    g.crop_l = 12;
    g.crop_r = 20;
    g.crop_t = 10;
    g.crop_b = 18;
    return g;
}

// Adds a 22 px title strip above the picture, so the result is 22 px taller than img.
QImage caption(const QImage& img, const QString& text) {
    QImage out(img.width(), img.height() + 22, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(look::PANEL));
    QPainter p(&out);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(look::TEXT_DIM));
    p.drawText(QRect(6, 0, img.width() - 6, 22), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.drawImage(0, 22, img);
    return out;
}

// The view exists only for this call: it is sized 480 × 270, changed by set, grabbed and then
// destroyed. Every caption therefore comes out 480 × 292.
QImage view_state(const QString& text, const std::function<void(ui::VideoView&)>& set) {
    ui::VideoView v;
    v.resize(480, 270);
    set(v);
    return caption(v.grab().toImage(), text);
}

QImage timeline_state(const QString& text, int width, const std::function<void(ui::Timeline&)>& set) {
    ui::Timeline t;
    // Only the width is chosen; the timeline keeps its own height.
    t.resize(width, t.height());
    t.setAttribute(Qt::WA_StyledBackground);
    // Auto-fill with the BG window colour paints any area the timeline leaves untouched in the
    // sheet's ground.
    t.setAutoFillBackground(true);
    QPalette pal = t.palette();
    pal.setColor(QPalette::Window, QColor(look::BG));
    t.setPalette(pal);
    set(t);
    return caption(t.grab().toImage(), text);
}

void fill_thumbs(ui::Timeline& t) {
    // Marks thumb_count tiles, then paints a numbered scene for each index missing_thumbs(0)
    // returns, so tile k shows the number k.
    t.mark_thumbs(t.thumb_count());
    for (int k : t.missing_thumbs(0)) t.set_thumb(k, scene(110, 62, k));
}

QImage view_timeline_sheet(int width) {
    std::vector<QImage> views;
    views.push_back(view_state("VideoView: no clip", [](ui::VideoView&) {}));
    views.push_back(view_state("drag over, no clip", [](ui::VideoView& v) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/clip.mov")});
        // sendEvent is synchronous, so the stack QMimeData outlives every use the view makes of
        // the event during the call.
        QDragEnterEvent e(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
    }));
    views.push_back(view_state("frame, graded (exposure 30, sat -40)", [](ui::VideoView& v) {
        v.set_image(scene(1600, 900, 3));
        render::Grade g;
        g.exposure = 30;
        g.saturation = -40;
        v.set_grade(g);
    }));
    views.push_back(view_state("4:3 frame, crop mode with a box", [](ui::VideoView& v) {
        v.set_image(scene(800, 600, 4));
        v.set_grade(cropped());
        v.set_crop_mode(true);
    }));
    views.push_back(view_state("crop applied (not crop mode)", [](ui::VideoView& v) {
        v.set_image(scene(1600, 900, 5));
        v.set_grade(cropped());
    }));
    views.push_back(view_state("drag over a frame", [](ui::VideoView& v) {
        v.set_image(scene(1600, 900, 6));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/clip.mov")});
        QDragEnterEvent e(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
    }));
    views.push_back(view_state("flash at full strength", [](ui::VideoView& v) {
        v.set_image(scene(1600, 900, 7));
        v.flash();
    }));
    views.push_back(view_state("flash half way", [](ui::VideoView& v) {
        v.set_image(scene(1600, 900, 8));
        v.flash();
        // Runs the event loop for 90 ms, so the flash that started above has advanced before the
        // grab.
        QTest::qWait(90);
    }));

    // Leaves 10 px on each side of the sheet.
    const int tw = width - 20;
    std::vector<QImage> lines;
    lines.push_back(timeline_state("Timeline: no clip", tw, [](ui::Timeline&) {}));
    lines.push_back(timeline_state("clip with tiles, range 20-80 %, playhead, 150 % reversed", tw, [](ui::Timeline& t) {
        // 2500 frames at 25 fps is 100 s. The trim from 500 to 2000 is 20 % to 80 %, with the
        // playhead at 1200.
        t.set_clip(2500, 25, 16.0 / 9);
        fill_thumbs(t);
        t.set_trim(500, 2000);
        t.set_pos(1200);
        t.set_speed(1.5, true);
    }));
    lines.push_back(timeline_state("IN handle hovered, playhead on IN", tw, [](ui::Timeline& t) {
        t.set_clip(2500, 25, 16.0 / 9);
        fill_thumbs(t);
        t.set_trim(500, 2000);
        t.set_pos(500);
        // Moves the pointer to 3 px right of the IN frame's x, at y = 60.
        QMouseEvent e(QEvent::MouseMove, QPointF(t.x_of(500) + 3, 60), t.mapToGlobal(QPointF(t.x_of(500) + 3, 60)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&t, &e);
    }));
    lines.push_back(timeline_state("zoomed to 40 frames: ruler shows the frames' times", tw, [](ui::Timeline& t) {
        t.set_clip(2500, 25, 16.0 / 9);
        t.set_trim(1190, 1215);
        t.set_pos(1200);
        // 2500 / 40 = 62.5, so the view spans 40 frames around 1200. fill_thumbs runs after this,
        // so the tile count and missing list are read with the zoom applied.
        t.set_zoom(2500.0 / 40, 1200);
        fill_thumbs(t);
    }));
    lines.push_back(timeline_state("proxy veil at 40 %", tw, [](ui::Timeline& t) {
        t.set_clip(2500, 25, 16.0 / 9);
        fill_thumbs(t);
        t.set_build(0.4);
        t.set_pos(300);
    }));
    lines.push_back(
        timeline_state("one-frame range at the end, 4:3 tiles, 1 h clip at 30 fps", tw, [](ui::Timeline& t) {
            // 30 × 3700 = 111000 frames. The range and playhead both sit on the last index,
            // 110999.
            t.set_clip(30 * 3700, 30, 4.0 / 3);
            fill_thumbs(t);
            t.set_trim(30 * 3700 - 1, 30 * 3700 - 1);
            t.set_pos(30 * 3700 - 1);
        }));
    // Phone rates: whole seconds on the ruler, never a second low, never overlapping.
    for (const double fps : {30.006, 23.976}) {
        // 30.006 × 95 = 2850.57, rounded to 2851; 23.976 × 95 = 2277.72, rounded to 2278.
        const int total = int(std::lround(fps * 95));  // 1:35
        for (const double zoom : {1.0, 8.0, 60.0, 1e9}) {
            const QString name = QStringLiteral("%1 fps, 1:35 clip, zoom %2, short range").arg(fps).arg(zoom);
            // total, fps and zoom are captured by value, so each lambda keeps the numbers of its
            // own loop pass.
            lines.push_back(timeline_state(name, tw, [=](ui::Timeline& t) {
                t.set_clip(total, fps, 16.0 / 9);
                t.set_zoom(zoom, total / 2);
                // The range is 1/40 of whatever the view shows at this zoom, but never under 2
                // frames.
                const int span = std::max(2, t.view_len() / 40);
                t.set_trim(total / 2, total / 2 + span);
                t.set_pos(total / 2);
                fill_thumbs(t);
            }));
        }
    }

    const int vw = views.front().width(), vh = views.front().height();
    // With width 1584 and 480 × 292 views: (1564) / 496 = 3 per row, so 8 views take 3 rows.
    const int per_row = std::max(1, (width - 20) / (vw + 16));
    const int view_rows = int(views.size() + per_row - 1) / per_row;
    // The views band is 10 + 3 × 308 + 10 = 944 px in that case. Each timeline then adds its own
    // height plus 12 px.
    int h = 10 + view_rows * (vh + 16) + 10;
    for (const QImage& l : lines) h += l.height() + 12;
    QImage img(width, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(look::BG));
    QPainter p(&img);
    for (size_t i = 0; i < views.size(); ++i)
        p.drawImage(10 + int(i % per_row) * (vw + 16), 10 + int(i / per_row) * (vh + 16), views[i]);
    int y = 10 + view_rows * (vh + 16) + 10;
    for (const QImage& l : lines) {
        p.drawImage(10, y, l);
        y += l.height() + 12;
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // The QApplication must exist before any widget or pixmap is made.
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: morvane_sheet OUT.png\n";
        return 2;
    }
    // Set before any sample is built, so every widget is polished with these rules.
    app.setStyleSheet(look::QSS() + look::_combo_arrow_qss());
    const QImage icons = icon_sheet();
    const QImage widgets = widget_sheet(icons.width());
    const QImage views = view_timeline_sheet(icons.width());
    // The 200 px band between icons and widgets holds the app logos; the largest (128 px, drawn 20
    // px down) fits inside it.
    QImage sheet(icons.width(), icons.height() + 200 + widgets.height() + views.height(),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(look::BG));
    {
        QPainter p(&sheet);
        p.drawImage(0, 0, icons);
        int x = 10;
        // x advances by size + 20: 10, 46, 97, 173 and 257, so the 128 px logo ends at 385.
        for (int s : {16, 31, 56, 64, 128}) {
            p.drawPixmap(x, icons.height() + 20, look::app_logo(s));
            x += s + 20;
        }
        p.drawImage(0, icons.height() + 200, widgets);
        p.drawImage(0, icons.height() + 200 + widgets.height(), views);
    }
    // Exits with 1 when the PNG cannot be written and 2 on wrong usage, so the two failures can be
    // told apart.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        err << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

/*
 * Implements the shared painted widgets, the message dialog and the drawing helpers they reuse.
 * alert builds its box through _alert_box, which formats the text with _spaced, unless a hook
 * installed by set_alert_hook answers instead; the hook lives in one function-local static. ONhap
 * and HopChon paint their frame through ve_o, which takes its colours from mau_o, and HopChon's
 * pop-up rows are drawn by _MucXo, which asks the combo for its current index on each paint.
 * KeyButton lets the style draw only its panel and paints the icon, label and hint itself.
 */
#include "ui/widgets/shared_widgets.h"

#include "identity/identity.h"
#include "look/icons.h"
#include "look/theme.h"
#include "settings/i18n.h"
#include "ui/widgets/value_controls.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWindow>
#include <utility>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

// Changing a property alone does not re-evaluate style-sheet selectors; unpolish followed by
// polish reapplies them, and update repaints. A null widget is ignored.
void set_style_prop(QWidget* w, const char* name, const QVariant& value) {
    if (!w) return;
    w->setProperty(name, value);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// ---- Message dialog ------------------------------------------------------------

QString _spaced(const QString& text, bool ask) {
    // Non-greedy, so "**a** and **b**" makes two bold runs instead of one spanning the middle; it
    // runs after escaping, which leaves asterisks unchanged.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    // Paragraphs break only at a double newline; a single newline stays inside its paragraph and
    // becomes <br>.
    const QStringList paras = text.split(QStringLiteral("\n\n"));
    QString html;
    for (qsizetype i = 0; i < paras.size(); ++i) {
        // Escaping comes first, so angle brackets in the text show literally; only the <br> and
        // <b> added afterwards act as HTML.
        QString body = paras[i].toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        body.replace(bold, QStringLiteral("<b>\\1</b>"));
        const bool last = i == paras.size() - 1;
        // Example: three paragraphs with ask set get bottom margins 7, 7, 0 and top margins 0, 0,
        // 10, so the last one, the question, sits apart.
        const int top = last && ask ? DIALOG_ASK_TOP : 0;
        const int bottom = last ? 0 : DIALOG_PARA_GAP;
        // Every side is set explicitly, so only these two values decide the spacing between
        // paragraphs.
        QString style = QStringLiteral("margin-top:%1px; margin-right:0px; margin-bottom:%2px; margin-left:0px;")
                            .arg(top)
                            .arg(bottom);
        if (last && ask) style += QStringLiteral(" font-weight:600;");
        html += QStringLiteral("<p style=\"%1\">%2</p>").arg(style, body);
    }
    return html;
}

std::unique_ptr<QMessageBox> _alert_box(QWidget* parent, const QString& text, bool ask) {
    const QString name = identity::current().app_name;
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIconPixmap(look::app_logo(64));
    box->setWindowTitle(name);
    // The message is the box's own text: no heading repeats the program's
    // name (the title bar says it), and the box takes the text's width up to
    // Qt's limit (about 500 px) before it wraps, where a second, informative
    // label would wrap at its narrow minimum.
    box->setTextFormat(Qt::RichText);
    box->setText(_spaced(text, ask));
    if (ask) {
        // Yes answers Enter and No answers Esc, so dismissing the box with Esc leaves No as the
        // clicked button and alert returns false.
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        // Qt's own button texts are English whatever the interface language.
        box->button(QMessageBox::Yes)->setText(i18n::t("dlg.yes"));
        box->button(QMessageBox::No)->setText(i18n::t("dlg.no"));
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        box->setEscapeButton(QMessageBox::Ok);
    }
    // The words say what a button does: no style icon (a tick, a cross) beside them.
    for (QAbstractButton* b : box->buttons()) b->setIcon(QIcon());
    return box;
}

namespace {
// A function-local static is built on first use, so it exists whenever alert or set_alert_hook
// first reaches it; it stays empty until a hook is set.
AlertHook& alert_hook() {
    static AlertHook hook;
    return hook;
}
}  // namespace

// std::exchange stores the new hook and hands back the old one, so a caller can put it back later;
// an empty function restores the real dialog.
AlertHook set_alert_hook(AlertHook hook) { return std::exchange(alert_hook(), std::move(hook)); }

bool alert(QWidget* parent, const QString& text, bool ask) {
    if (alert_hook()) return alert_hook()(parent, text, ask);
    const auto box = _alert_box(parent, text, ask);
    // exec blocks in a local event loop until the box is answered; the box is destroyed when this
    // function returns.
    box->exec();
    // A plain message answers true however it was closed.
    if (!ask) return true;
    return box->clickedButton() == box->button(QMessageBox::Yes);
}

// ---- DragBar -----------------------------------------------------------------------

DragBar::DragBar(QWidget* parent) : QFrame(parent) {}

void DragBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // startSystemMove hands the drag to the window system; where that is not supported it
        // returns false and the press goes on to QFrame like any other press.
        QWindow* handle = window() ? window()->windowHandle() : nullptr;
        if (handle && handle->startSystemMove()) {
            e->accept();
            return;
        }
    }
    QFrame::mousePressEvent(e);
}

// ---- KeyButton -----------------------------------------------------------------------

KeyButton::KeyButton(const QString& hint, int hint_px, const QColor& hint_color, QWidget* parent)
    : QToolButton(parent), _hint(hint), _hint_px(hint_px), _hint_color(hint_color) {}

void KeyButton::set_hint(const QString& hint) {
    _hint = hint;
    // The hint changes the width sizeHint reports, so the layout is told to ask again before the
    // repaint.
    updateGeometry();
    update();
}

QFont KeyButton::hint_font() const {
    QFont f = font();
    f.setPixelSize(_hint_px);
    // The hint is drawn at its own pixel size in normal weight, whatever weight the button's font
    // has.
    f.setWeight(QFont::Normal);
    return f;
}

int KeyButton::content_width() const {
    // The same sum paintEvent walks: icon plus GAP, label, then GAP plus hint; e.g. a 16 px icon,
    // a 40 px label and a 20 px hint give 16+6+40+6+20 = 88.
    int w = 0;
    if (!icon().isNull()) w += iconSize().width() + GAP;
    w += fontMetrics().horizontalAdvance(text());
    if (!_hint.isEmpty()) w += GAP + QFontMetrics(hint_font()).horizontalAdvance(_hint);
    return w;
}

QSize KeyButton::sizeHint() const {
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The height is at least the font's line height and the minimum height; sizeFromContents adds
    // the style's padding and frame around it.
    const QSize contents(content_width(), std::max(fontMetrics().height(), minimumHeight()));
    return style()->sizeFromContents(QStyle::CT_ToolButton, &opt, contents, this);
}

void KeyButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Text and icon are cleared so the style draws only the button panel; both are painted below,
    // centred as one group with the hint.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);

    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect cr = contentsRect();
    // The group starts where it would be centred; when it is wider than the contents it starts at
    // the left edge and is cut at the right.
    double x = cr.left() + std::max(0, (cr.width() - content_width()) / 2);
    // The vertical centre is nudged down 1 px; each text baseline sits half a cap height below it,
    // so the capitals look centred.
    const double cy = cr.top() + cr.height() / 2.0 + 1.0;
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QPixmap pm =
            icon().pixmap(is, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        p.drawPixmap(QPointF(x, cy - is.height() / 2.0), pm);
        x += is.width() + GAP;
    }
    const QFontMetricsF fm(font());
    p.setFont(font());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QPointF(x, cy + fm.capHeight() / 2.0), text());
    x += fm.horizontalAdvance(text());
    if (!_hint.isEmpty()) {
        x += GAP;
        const QFont hf = hint_font();
        QColor c = _hint_color;
        // A disabled button halves the hint's alpha, e.g. the default 102 becomes 51.
        if (!isEnabled()) c.setAlpha(c.alpha() / 2);
        p.setFont(hf);
        p.setPen(c);
        p.drawText(QPointF(x, cy + QFontMetricsF(hf).capHeight() / 2.0), _hint);
    }
    // On the accent-filled primary button the ring is white, to be seen.
    if (hasFocus())
        ve_vong_focus(p, rect(), BO_O, objectName() == QLatin1String("PrimaryTool") ? QColor(Qt::white) : QColor());
}

// ---- VongQuay --------------------------------------------------------------------------

VongQuay::VongQuay(QWidget* parent) : QWidget(parent) {
    setFixedSize(CO, CO);
    setAttribute(Qt::WA_TranslucentBackground);
    _timer.setInterval(NHIP);
    // Each tick turns the arc by BUOC degrees, wrapping at 360, so a full turn takes 12 ticks of
    // NHIP ms, 720 ms.
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + BUOC) % 360;
        update();
    });
}

void VongQuay::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The timer runs only while the spinner is shown, so a hidden spinner causes no repaints; the
    // angle is kept and resumes from where it stopped.
    _timer.start();
}

void VongQuay::hideEvent(QHideEvent* e) {
    _timer.stop();
    QWidget::hideEvent(e);
}

void VongQuay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px inset keeps the 2.4 px pen, with its round caps, from being clipped at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor(255, 255, 255, 46), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(look::TEXT), 2.4, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree, counter-clockwise from three o'clock; starting at
    // 90 - angle with a negative span draws a 100 degree arc clockwise from twelve o'clock, turned
    // by the angle.
    p.drawArc(r, (90 - _angle) * 16, -100 * 16);
}

// ---- TheDangChay ---------------------------------------------------------------------------

TheDangChay::TheDangChay(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Pill"));
    setFixedHeight(CAO);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 14, 0);
    row->setSpacing(10);
    _spinner = new VongQuay(this);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("PillText"));
    _stat = new QLabel(this);
    _stat->setObjectName(QStringLiteral("PillStat"));
    _stat->setFont(tabular(_stat->font()));
    // The figure stays hidden until dat gives it text.
    _stat->hide();
    row->addWidget(_spinner);
    row->addWidget(_text);
    row->addWidget(_stat);
}

void TheDangChay::dat(const QString& task, const QString& figure) {
    _text->setText(task);
    _stat->setText(figure);
    _stat->setVisible(!figure.isEmpty());
    // Activating the layout first makes sizeHint reflect the new text and the figure's visibility
    // before the pill takes that width.
    if (layout()) layout()->activate();
    resize(sizeHint().width(), CAO);
}

// ---- ThanhChay -------------------------------------------------------------------------------

ThanhChay::ThanhChay(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

double ThanhChay::share() const {
    // A zero or inverted range counts as a span of 1, so nothing is divided by zero; e.g. range
    // 0..0 with value 0 gives 0.
    const double span = std::max(1, maximum() - minimum());
    return std::clamp((value() - minimum()) / span, 0.0, 1.0);
}

void ThanhChay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // A radius of half the height makes both ends fully round.
    const double radius = r.height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.fillPath(track, QColor(255, 255, 255, 31));
    const double s = share();
    if (s > 0) {
        // The fill is a plain rectangle; clipping it to the track path gives it the track's
        // rounded ends.
        p.setClipPath(track);
        p.fillRect(QRectF(r.left(), r.top(), s * r.width(), r.height()), QColor(look::ACCENT));
    }
}

// ---- BongCot ------------------------------------------------------------------------------------

BongCot::BongCot(const QImage& image, bool stick_right, QWidget* parent)
    : QWidget(parent), _image(image), _stick_right(stick_right) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BongCot::paintEvent(QPaintEvent*) {
    if (_image.isNull()) return;
    QPainter p(this);
    // A ratio of zero or less is treated as 1, so the width below is never divided by zero.
    const double dpr = _image.devicePixelRatio() > 0 ? _image.devicePixelRatio() : 1.0;
    const double w = std::max(1.0, _image.width() / dpr);
    // The ratio turns the image's pixel width into logical px; e.g. 400 px at ratio 2 is 200 wide,
    // so in a 150 px widget with stick_right it is drawn at x = -50 and its left 50 px are cut
    // off.
    const double x = _stick_right ? std::nearbyint(width() - w) : 0.0;
    p.drawImage(QPointF(x, 0), _image);
}

// ---- Painted boxes ---------------------------------------------------------------------------------

void ve_vong_focus(QPainter& p, const QRectF& r, double radius, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour.isValid() ? colour : QColor(look::ACCENT_TEXT), 2.0));
    // The 1 px inset puts the 2 px line wholly inside r instead of half outside it.
    p.drawRoundedRect(r.adjusted(1.0, 1.0, -1.0, -1.0), radius, radius);
    p.restore();
}

std::pair<QColor, QColor> mau_o(const QWidget* w, bool focused) {
    // States are tested in order: disabled wins over focus, focus over hover; hover is read from
    // both underMouse and the attribute.
    if (!w->isEnabled()) return {QColor(0, 0, 0, 41), QColor(255, 255, 255, 18)};
    if (focused) return {QColor(0, 0, 0, 89), QColor(look::ACCENT)};
    if (w->underMouse() || w->testAttribute(Qt::WA_UnderMouse)) return {QColor(0, 0, 0, 71), QColor(255, 255, 255, 61)};
    return {QColor(0, 0, 0, 71), QColor(255, 255, 255, 36)};
}

void ve_o(QPainter& p, const QWidget* w, bool focused, double radius) {
    const auto [ground, border] = mau_o(w, focused);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ground);
    p.setPen(QPen(border, 1.0));
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is crisp and stays
    // inside the widget.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

void ve_mui_ten(QPainter& p, const QWidget* w, double x) {
    const double cy = w->height() / 2.0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(w->isEnabled() ? look::TEXT_DIM : look::TEXT_FAINT), 1.4, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    // A chevron 8 px wide and 4 px tall, its tip 2.4 px below the vertical centre.
    const QPointF pts[] = {{x, cy - 1.6}, {x + 4, cy + 2.4}, {x + 8, cy - 1.6}};
    p.drawPolyline(pts, 3);
    p.restore();
}

// ---- ONhap -------------------------------------------------------------------------------------------

ONhap::ONhap(QWidget* parent) : QLineEdit(parent) {
    setProperty("muot", true);
    // WA_Hover makes entering and leaving the widget repaint it, so the hover colours from mau_o
    // show.
    setAttribute(Qt::WA_Hover);
}

void ONhap::paintEvent(QPaintEvent* e) {
    {
        // The painter is scoped so that it ends before QLineEdit paints its text and cursor on
        // top; a widget cannot have two active painters at once.
        QPainter p(this);
        ve_o(p, this, hasFocus());
    }
    QLineEdit::paintEvent(e);
}

// ---- _MucXo ------------------------------------------------------------------------------------------

_MucXo::_MucXo(std::function<int()> current, QObject* parent)
    : QStyledItemDelegate(parent), _current(std::move(current)) {}

void _MucXo::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // One pixel off the top and bottom leaves a gap between neighbouring highlights.
    const QRectF r = QRectF(option.rect).adjusted(0, 1, 0, -1);
    // The current row is asked for on every paint, so the accent follows the selection without any
    // signal; an empty function marks no row.
    const bool current = _current && index.row() == _current();
    QColor text(look::TEXT);
    if (current) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(look::ACCENT));
        p->drawRoundedRect(r, BO, BO);
        text = QColor(255, 255, 255);
    } else if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 20));
        p->drawRoundedRect(r, BO, BO);
    }
    p->setFont(option.font);
    p->setPen(text);
    p->drawText(r.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    p->restore();
}

QSize _MucXo::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 30 px tall whatever the style suggests.
    s.setHeight(std::max(30, s.height()));
    return s;
}

// ---- HopChon -------------------------------------------------------------------------------------------

HopChon::HopChon(bool centred, QWidget* parent) : QComboBox(parent), _centred(centred) {
    setProperty("muot", true);
    setAttribute(Qt::WA_Hover);
    setView(new QListView());
    // The delegate is parented to the view and reads currentIndex through the captured this, so
    // the accent marks the value in use, not the hovered row.
    view()->setItemDelegate(new _MucXo([this] { return currentIndex(); }, view()));
    // Mouse tracking gives rows State_MouseOver while the pointer moves with no button held, which
    // the delegate's faint hover needs.
    view()->setMouseTracking(true);
}

QRect HopChon::text_rect() const {
    // Centred text keeps TEN_W free on both sides so it centres over the box's middle;
    // left-aligned text starts 12 px in. E.g. width 200, centred: x 22, width 200 - 22 - 22 = 156.
    const int left = _centred ? TEN_W : 12;
    return QRect(left, 0, std::max(0, width() - TEN_W - left), height());
}

QString HopChon::shown_text() const {
    // Text too wide for the area ends in an ellipsis instead of running under the arrow.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, text_rect().width());
}

void HopChon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Focused colours only for the keyboard's focus: a chooser takes it from
    // Tab (an editable one, whose field is typed in, also from a click).
    ve_o(p, this, hasFocus());
    // An editable chooser's line edit shows its text.
    if (!isEditable()) {
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font());
        p.setPen(QColor(isEnabled() ? look::TEXT : look::TEXT_FAINT));
        p.drawText(text_rect(), Qt::AlignVCenter | (_centred ? Qt::AlignHCenter : Qt::AlignLeft), shown_text());
    }
    // The 8 px chevron starts 17 px from the right edge, inside the TEN_W strip kept for it.
    ve_mui_ten(p, this, width() - 17);
}

void HopChon::showPopup() {
    // The container is a window of its own only when it differs from the combo's window; flags are
    // set before it is shown, because changing window flags on a visible widget hides it.
    if (QWidget* popup = view()->window(); popup && popup != window()) {
        popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
        popup->setStyleSheet(QStringLiteral("QComboBoxPrivateContainer { background: transparent; border: none; }"));
    }
    QComboBox::showPopup();
    // Where the window system does not blend translucent windows (X11
    // without a compositor) the corners outside the rounded panel would show
    // black: the pop-up is cut to the panel's shape there.
    if (QWidget* popup = view()->window(); popup && popup != window()) {
        // The mask is set after showPopup has given the pop-up its size; clearMask drops a mask
        // left from an earlier opening.
        if (translucent_popups())
            popup->clearMask();
        else
            popup->setMask(rounded_region(popup->rect(), POPUP_RADIUS));
    }
}

bool HopChon::translucent_popups() {
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return true;
#else
    // Wayland always composites; on X11 a compositor owns _NET_WM_CM_S0,
    // which Qt does not tell, so the cut shape is used there.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
#endif
}

QRegion rounded_region(const QRect& r, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    // Flattening the path to a polygon of integer points gives a hard-edged region with no
    // antialiasing, the form a window mask takes.
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace morvane::ui

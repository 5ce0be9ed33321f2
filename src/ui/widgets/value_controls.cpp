/*
 * Builds the numeric controls of a settings row and wires them so that one user change reaches the
 * owner once. ScrubEdit reads its text as a number and reports typed values when editing finishes.
 * A sideways drag of at least 3 px turns into clamped whole values measured from the press.
 * QuietSlider hands wheel events to the nearest scroll area around it, and BiSlider paints a bar
 * from its middle to the handle. SliderRow joins a label, a slider and a box or read-only label,
 * and blocks signals so that a copied value never echoes back.
 */
#include "ui/widgets/value_controls.h"

#include "look/theme.h"
#include "settings/i18n.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace morvane::ui {

QFont tabular(const QFont& font) {
    QFont f = font;
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // "tnum" is the OpenType tabular-figures feature; before Qt 6.7 QFont has no setFeature, so
    // the copy comes back unchanged.
    f.setFeature(QFont::Tag("tnum"), 1);
#endif
    return f;
}

// ---- TapLabel ------------------------------------------------------------------------

TapLabel::TapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(i18n::t("grade.tap_reset"));
}

void TapLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    emit doubleClicked();
    e->accept();
}

// ---- ScrubEdit ------------------------------------------------------------------------

namespace {
constexpr double SCRUB_START_PX = 3.0;  // horizontal travel that turns a press into a drag
}

ScrubEdit::ScrubEdit(double lower, double upper, double step, QWidget* parent)
    : ONhap(parent), _lower(lower), _upper(upper), _step(step) {
    setObjectName(QStringLiteral("NumBox"));
    setFixedHeight(NUM_H);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::SizeHorCursor);
    // QLineEdit emits editingFinished on Return or on losing focus, so both paths end in
    // finish_typing.
    connect(this, &QLineEdit::editingFinished, this, &ScrubEdit::finish_typing);
}

// nearbyint in the default rounding mode sends halves to even: 2.5 gives 2 and 3.5 gives 4.
double ScrubEdit::clamp_round(double v) const { return std::nearbyint(std::clamp(v, _lower, _upper)); }

double ScrubEdit::value() const {
    QString s = text().trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    // Blank, non-numeric or infinite text falls back to the value at the last press, which is 0
    // before any press.
    return ok && std::isfinite(v) ? v : _press_value;
}

void ScrubEdit::set_value(double v) {
    const QString s = QString::number(static_cast<long long>(clamp_round(v)));
    // Comparing first leaves a matching text alone; the blocker keeps setText's own signals from
    // firing.
    if (text() != s) {
        const QSignalBlocker block(this);
        setText(s);
    }
}

void ScrubEdit::finish_typing() {
    // Only typed text counts: a focus change after a drag or a programmatic
    // value must not report the same value again.
    if (!isModified()) return;
    // Out-of-range text is clamped before it is shown and emitted: typing 500 with an upper bound
    // of 100 shows and emits 100.
    const double v = clamp_round(value());
    set_value(v);
    // Clearing the flag stops a Return followed by a focus change from emitting the same value
    // twice.
    setModified(false);
    emit edited(v);
}

void ScrubEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        _origin = e->position().x();
        // Read before the base class sees the press; each move measures from this value, not from
        // the last move, so a long drag does not drift.
        _press_value = value();
        _moved = false;
        // Forgetting the last drag value lets this drag's first value emit even if it equals the
        // previous drag's last one.
        _last_drag_value.reset();
    }
    ONhap::mousePressEvent(e);
}

void ScrubEdit::mouseMoveEvent(QMouseEvent* e) {
    if (!_origin) {
        ONhap::mouseMoveEvent(e);
        return;
    }
    const double dx = e->position().x() - *_origin;
    if (!_moved && std::abs(dx) < SCRUB_START_PX) {
        e->accept();  // a small wiggle neither scrubs nor selects text
        return;
    }
    if (!_moved) {
        _moved = true;
        emit scrubbing(true);
    }
    // With step 0.5, a press at 10 and dx = 9 gives 14.5, which rounds to 14, so a whole step
    // takes 2 px and edited fires only when the rounded value changes.
    const double v = clamp_round(_press_value + dx * _step);
    set_value(v);
    if (_last_drag_value != v) {
        _last_drag_value = v;
        emit edited(v);
    }
    e->accept();
}

void ScrubEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && _origin) {
        _origin.reset();
        if (_moved) {
            _moved = false;
            emit scrubbing(false);
            // Clearing the flag before clearFocus means the editingFinished it causes finds
            // nothing typed, so the drag's value is not emitted again. Returning without the base
            // class keeps the release from acting on the text.
            setModified(false);
            clearFocus();
            e->accept();
            return;
        }
    }
    ONhap::mouseReleaseEvent(e);
}

// ---- QuietSlider ----------------------------------------------------------------------

QuietSlider::QuietSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Tab gives it the focus and the arrows then step it; a click or the
    // wheel never does, so the keys stay with the window after a drag.
    setFocusPolicy(Qt::TabFocus);
}

QRect QuietSlider::handle_rect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

void QuietSlider::paintEvent(QPaintEvent* e) {
    QSlider::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    const QRect h = handle_rect();
    // Centred on the handle, 4 px wider than it, clipped to the widget.
    const double side = std::min<double>(std::max(h.width(), h.height()) + 4, height());
    const QRectF ring(h.center().x() + 0.5 - side / 2.0, height() / 2.0 - side / 2.0, side, side);
    ve_vong_focus(p, ring, side / 2.0);
}

void QuietSlider::wheelEvent(QWheelEvent* e) {
    // The event goes to the viewport of the first enclosing QAbstractScrollArea, so the column
    // scrolls and the slider's value never changes.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QCoreApplication::sendEvent(area->viewport(), e);
            return;
        }
    }
    // With no scroll area around it, the ignored event passes on to the parent.
    e->ignore();
}

// ---- BiSlider -------------------------------------------------------------------------

BiSlider::BiSlider(QWidget* parent) : QuietSlider(parent) { setObjectName(QStringLiteral("Bi")); }

double BiSlider::handle_centre() const {
    const int span = maximum() - minimum();
    if (span == 0) return width() / 2.0;
    // With NAM at 14, width 214, range -100 … 100 and value 50, the centre is 7 + 0.75 × 200 =
    // 157, against a middle of 107.
    return NAM / 2.0 + double(value() - minimum()) / span * std::max(1, width() - NAM);
}

void BiSlider::paintEvent(QPaintEvent* e) {
    QuietSlider::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = width() / 2.0;
    const double cy = height() / 2.0;
    if (isEnabled() && value() != 0) {
        const double hc = handle_centre();
        const double left = std::min(mid, hc);
        // The bar runs from the middle to the handle centre on either side and is at least 1 px
        // wide.
        const double w = std::max(1.0, std::abs(hc - mid));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(look::ACCENT));
        p.drawRoundedRect(QRectF(left, cy - TRACK / 2.0, w, TRACK), 2, 2);
        // Keep the handle above the bar that ends at its centre.
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_SliderHandle;
        p.save();
        // Only the handle sub-control is drawn again, and the clip stops the style from painting
        // anything outside its rectangle.
        p.setClipRect(style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this));
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
        p.restore();
    }
    // Turning off antialiasing and adding the 0.5 offset keep the 1 px middle tick sharp. It is
    // drawn in every state, even at 0 or when disabled.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    const int x = width() / 2;
    p.drawLine(QPointF(x + 0.5, cy - 5), QPointF(x + 0.5, cy + 5));
}

// ---- SliderRow ------------------------------------------------------------------------

SliderRow::SliderRow(const QString& label, int lower, int upper, int initial, Options options, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SliderRow"));
    // "Exposure" is shown as "Exposure:", while the accessible names below use the label as given.
    const QString shown = label.endsWith(QLatin1Char(':')) ? label : label + QLatin1Char(':');
    if (options.tappable) {
        auto* tap = new TapLabel(shown, this);
        // The double-click is only forwarded as resetAsked; the row itself changes no value.
        connect(tap, &TapLabel::doubleClicked, this, &SliderRow::resetAsked);
        lbl = tap;
    } else {
        lbl = new QLabel(shown, this);
    }
    lbl->setObjectName(QStringLiteral("Muted"));
    lbl->setFixedWidth(LABEL_W);

    slider = options.bipolar ? new BiSlider(this) : new QuietSlider(this);
    slider->setRange(lower, upper);
    slider->setValue(initial);
    slider->setCursor(Qt::PointingHandCursor);
    slider->setFixedHeight(options.editable ? NUM_H : ROW_H);
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slider->setAccessibleName(label);

    if (options.editable) {
        edit = new ScrubEdit(lower, upper, options.step, this);
        edit->setFixedWidth(56);
        edit->setAccessibleName(label);
        // The initial value is shown before the signals are connected, so it emits nothing.
        edit->set_value(initial);
        value = edit;
    } else {
        auto* v = new QLabel(this);
        v->setObjectName(QStringLiteral("PresetSpec"));
        v->setFixedWidth(52);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value = v;
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ROW_GAP);
    row->addWidget(lbl);
    row->addWidget(slider, 1);
    row->addWidget(value);

    // One user change reaches the owner exactly once: the slider copies into
    // the box silently; the box moves the slider with its signals blocked.
    connect(slider, &QSlider::valueChanged, this, [this](int v) {
        // set_value blocks the box's own signals, so copying the slider's value into it cannot
        // feed back.
        if (edit) edit->set_value(v);
        emit valueChanged(v);
    });
    if (edit) {
        connect(edit, &ScrubEdit::edited, this, [this](double v) {
            const int iv = static_cast<int>(std::nearbyint(v));
            {
                // Without the blocker, the slider handler above would emit valueChanged a second
                // time for the same change.
                const QSignalBlocker block(slider);
                slider->setValue(iv);
            }
            emit valueChanged(iv);
        });
    }
}

void SliderRow::set_text(const QString& text) {
    if (edit) return;
    if (auto* label = qobject_cast<QLabel*>(value)) label->setText(text);
}

void SliderRow::set_value_silently(int v) {
    {
        const QSignalBlocker block(slider);
        slider->setValue(v);
    }
    // A focused box keeps what the user is typing; the slider still moves.
    if (edit && !edit->hasFocus()) edit->set_value(v);
}

}  // namespace morvane::ui

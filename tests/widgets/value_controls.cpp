// Value controls: typing and scrubbing a ScrubEdit, the row's signal routing,
// the wheel policy and the two-way slider's painting.
#include "ui/widgets/value_controls.h"

#include "settings/i18n.h"
#include "widgets_main.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace morvane;
using namespace morvane::ui;
using namespace widgets_test;

namespace {

// A shown, active window holding one widget, so that focus works.
struct Shown {
    QWidget window;
    explicit Shown(QWidget* child) {
        auto* lay = new QVBoxLayout(&window);
        lay->addWidget(child);
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Selecting everything first makes the typed text replace the shown value instead of being
// inserted next to it, and Return commits the edit, which is what makes the box emit edited.
void type_into(ScrubEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

}  // namespace

// ---- ScrubEdit: typing --------------------------------------------------------------------

TEST(ScrubEdit, TypingIsClampedAndRoundedHalvesToEven) {
    // Each case gives the typed text, the text the box should show afterwards, and the value
    // edited should carry. A comma counts as a decimal point, spaces are trimmed, halves round to
    // even, and the result is clamped. For example "12,5" gives 12.5, which rounds to 12; " 13,5 "
    // gives 13.5, which rounds to 14; "-300" is clamped to -100.
    struct Case {
        const char* typed;
        const char* shown;
        double emitted;
    };
    const Case cases[] = {
        {"12,5", "12", 12},     {"11.5", "12", 12}, {" 13,5 ", "14", 14}, {"250", "100", 100},
        {"-300", "-100", -100}, {"-7", "-7", -7},   {"abc", "0", 0},  // never pressed: the value at press is 0
    };
    // Every case gets a fresh box and window. Host is destroyed at the end of the iteration and
    // takes the box with it, because the layout reparented the box into the window.
    for (const Case& c : cases) {
        auto* e = new ScrubEdit(-100, 100);
        Shown host(e);
        QSignalSpy edited(e, &ScrubEdit::edited);
        type_into(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.shown)) << c.typed;
        ASSERT_EQ(edited.count(), 1) << c.typed;
        EXPECT_EQ(edited[0][0].toDouble(), c.emitted) << c.typed;
    }
}

// Text that cannot be parsed falls back to the value the box held at its last mouse press. Here
// the press and release at one point record 7 without moving anything, so typing "x" restores 7
// and reports it once.
TEST(ScrubEdit, LettersGiveTheValueAtTheLastPress) {
    auto* e = new ScrubEdit(-100, 100);
    Shown host(e);
    e->set_value(7);
    press(e, {20, 10});
    release(e, {20, 10});
    QSignalSpy edited(e, &ScrubEdit::edited);
    type_into(e, QStringLiteral("x"));
    EXPECT_EQ(e->text(), QStringLiteral("7"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toDouble(), 7.0);
}

// This box is never shown and needs no focus. 12.5 rounds to 12 and 99 is clamped to the upper
// bound 50, yet neither edited nor textChanged fires. The last three checks cover the object name,
// the fixed height and the dynamic property the style relies on.
TEST(ScrubEdit, SetValueIsSilent) {
    ScrubEdit e(0, 50);
    QSignalSpy edited(&e, &ScrubEdit::edited);
    QSignalSpy changed(&e, &QLineEdit::textChanged);
    e.set_value(12.5);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
    e.set_value(99);
    EXPECT_EQ(e.text(), QStringLiteral("50"));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(e.objectName(), QStringLiteral("NumBox"));
    EXPECT_EQ(e.height(), NUM_H);
    EXPECT_TRUE(e.property("muot").toBool());
}

// ---- ScrubEdit: dragging -------------------------------------------------------------------

TEST(ScrubEdit, SmallWiggleChangesNothing) {
    // Moves of at most 2 px from the press stay below the drag threshold. The press then acts as
    // an ordinary click: the caret does not move, nothing gets selected, the value stays, and
    // scrubbing is never signalled, not even on release.
    auto* e = new ScrubEdit(-100, 100);
    Shown host(e);
    e->set_value(10);
    QSignalSpy edited(e, &ScrubEdit::edited);
    QSignalSpy scrubbing(e, &ScrubEdit::scrubbing);
    press(e, {20, 10});
    const int caret = e->cursorPosition();
    for (double x : {22.0, 18.0, 21.5, 20.0}) drag_to(e, {x, 10});
    EXPECT_EQ(e->text(), QStringLiteral("10"));
    EXPECT_EQ(e->cursorPosition(), caret);
    EXPECT_FALSE(e->hasSelectedText());
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(scrubbing.count(), 0);
    release(e, {20, 10});
    EXPECT_EQ(scrubbing.count(), 0);
    EXPECT_TRUE(e->hasFocus());  // a click leaves the caret in the box for typing
}

// With step 0.5, each pixel of horizontal travel is worth 0.5. A 3 px drag gives 10 + 1.5 = 11.5,
// which rounds half to even to 12. 2000 px gives 10 + 1000, clamped to 100. Because every value is
// computed from the press point rather than added up move by move, returning to x = 20 gives
// exactly 10 again.
TEST(ScrubEdit, DragDerivesFromThePressAndHoldsTheBounds) {
    auto* e = new ScrubEdit(-100, 100, 0.5);
    Shown host(e);
    e->set_value(10);
    QSignalSpy edited(e, &ScrubEdit::edited);
    QSignalSpy scrubbing(e, &ScrubEdit::scrubbing);
    press(e, {20, 10});

    drag_to(e, {23, 10});  // 10 + 1.5 = 11.5 -> 12
    EXPECT_EQ(e->text(), QStringLiteral("12"));
    ASSERT_EQ(scrubbing.count(), 1);
    EXPECT_TRUE(scrubbing[0][0].toBool());
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toDouble(), 12.0);

    drag_to(e, {2020, 10});
    EXPECT_EQ(e->text(), QStringLiteral("100"));
    drag_to(e, {2500, 10});
    EXPECT_EQ(e->text(), QStringLiteral("100"));
    drag_to(e, {-2000, 10});
    EXPECT_EQ(e->text(), QStringLiteral("-100"));
    drag_to(e, {20, 10});  // back to the press point
    EXPECT_EQ(e->text(), QStringLiteral("10"));
    EXPECT_EQ(edited.last()[0].toDouble(), 10.0);
    // Every value emitted was whole and inside the bounds.
    for (const auto& args : edited) {
        const double v = args[0].toDouble();
        EXPECT_EQ(v, std::nearbyint(v));
        EXPECT_LE(std::abs(v), 100.0);
    }

    // The count is taken before release so that the check afterwards proves neither the release
    // nor the focus loss it causes emits one more edited.
    const int emitted = int(edited.count());
    release(e, {20, 10});
    ASSERT_EQ(scrubbing.count(), 2);
    EXPECT_FALSE(scrubbing[1][0].toBool());
    EXPECT_FALSE(e->hasFocus());         // no caret left behind
    EXPECT_EQ(edited.count(), emitted);  // losing focus reports nothing again
}

// Dragging 10 px left at step 2.0 gives 100 - 10 × 2 = 80.
TEST(ScrubEdit, StepScalesTheTravel) {
    auto* e = new ScrubEdit(0, 1000, 2.0);
    Shown host(e);
    e->set_value(100);
    press(e, {30, 10});
    drag_to(e, {20, 10});
    EXPECT_EQ(e->text(), QStringLiteral("80"));
    release(e, {20, 10});
}

// ---- SliderRow ------------------------------------------------------------------------------

TEST(SliderRow, BuildsItsParts) {
    // A colon is appended to the label unless it already ends with one, as the "Speed:" row shows.
    // On an editable row the value widget is the ScrubEdit itself, so value and edit point to the
    // same object.
    SliderRow editable(QStringLiteral("FPS"), 1, 50, 15, {.editable = true});
    EXPECT_EQ(editable.lbl->text(), QStringLiteral("FPS:"));
    EXPECT_EQ(editable.lbl->objectName(), QStringLiteral("Muted"));
    EXPECT_EQ(editable.lbl->width(), LABEL_W);
    EXPECT_EQ(editable.slider->height(), NUM_H);
    ASSERT_NE(editable.edit, nullptr);
    EXPECT_EQ(editable.value, editable.edit);
    EXPECT_EQ(editable.edit->text(), QStringLiteral("15"));
    EXPECT_EQ(editable.edit->width(), 56);
    EXPECT_EQ(editable.slider->accessibleName(), QStringLiteral("FPS"));
    EXPECT_EQ(editable.edit->accessibleName(), QStringLiteral("FPS"));

    // A bipolar, tappable row without editing gets a TapLabel, a BiSlider and a read-only QLabel
    // as its value. Its slider is ROW_H tall rather than NUM_H.
    SliderRow colon(QStringLiteral("Speed:"), -100, 100, 0, {.bipolar = true, .tappable = true});
    EXPECT_EQ(colon.lbl->text(), QStringLiteral("Speed:"));
    EXPECT_NE(qobject_cast<TapLabel*>(colon.lbl), nullptr);
    EXPECT_NE(qobject_cast<BiSlider*>(colon.slider), nullptr);
    EXPECT_EQ(colon.slider->objectName(), QStringLiteral("Bi"));
    EXPECT_EQ(colon.edit, nullptr);
    EXPECT_EQ(colon.slider->height(), ROW_H);
    EXPECT_EQ(colon.value->objectName(), QStringLiteral("PresetSpec"));
    EXPECT_EQ(colon.value->width(), 52);
    colon.set_text(QStringLiteral("1,5x"));
    EXPECT_EQ(qobject_cast<QLabel*>(colon.value)->text(), QStringLiteral("1,5x"));

    // On an editable row set_text leaves the box untouched, because the box shows the slider's own
    // number.
    editable.set_text(QStringLiteral("ignored"));
    EXPECT_EQ(editable.edit->text(), QStringLiteral("15"));
}

// "62,5" reads as 62.5 and rounds half to even to 62. The row forwards the box's single edit as
// exactly one valueChanged and moves the slider to match.
TEST(SliderRow, TypingEmitsOnce) {
    auto* row = new SliderRow(QStringLiteral("Width"), 0, 100, 40, {.editable = true});
    Shown host(row);
    QSignalSpy changed(row, &SliderRow::valueChanged);
    type_into(row->edit, QStringLiteral("62,5"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 62);
    EXPECT_EQ(row->slider->value(), 62);
}

// One key step moves 40 to 41. The box follows the slider without emitting edited, so the row
// reports the change only once and does not echo it back.
TEST(SliderRow, SliderChangeEmitsOnceAndUpdatesTheBox) {
    auto* row = new SliderRow(QStringLiteral("Width"), 0, 100, 40, {.editable = true});
    Shown host(row);
    QSignalSpy changed(row, &SliderRow::valueChanged);
    QSignalSpy edited(row->edit, &ScrubEdit::edited);
    QTest::keyClick(row->slider, Qt::Key_Right);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 41);
    EXPECT_EQ(row->edit->text(), QStringLiteral("41"));
    EXPECT_EQ(edited.count(), 0);
    // A click on the groove far right moves by a page: again exactly one report.
    QTest::keyClick(row->slider, Qt::Key_PageUp);
    EXPECT_EQ(changed.count(), 2);
    // The page step size is not fixed here, so the box is compared with whatever value the slider
    // reached.
    EXPECT_EQ(row->edit->text(), QString::number(row->slider->value()));
}

// At step 1.0, a drag of 5 px from the press gives 45 and a drag of 10 px gives 50. Each change
// yields exactly one valueChanged, and the release adds none.
TEST(SliderRow, ScrubbingEmitsOncePerChange) {
    auto* row = new SliderRow(QStringLiteral("Width"), 0, 100, 40, {.editable = true, .step = 1.0});
    Shown host(row);
    QSignalSpy changed(row, &SliderRow::valueChanged);
    press(row->edit, {20, 10});
    drag_to(row->edit, {25, 10});
    drag_to(row->edit, {30, 10});
    release(row->edit, {30, 10});
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toInt(), 45);
    EXPECT_EQ(changed[1][0].toInt(), 50);
    EXPECT_EQ(row->slider->value(), 50);
}

// set_value_silently moves the slider and refreshes the box but never emits valueChanged.
TEST(SliderRow, SetValueSilently) {
    auto* row = new SliderRow(QStringLiteral("Width"), 0, 100, 40, {.editable = true});
    Shown host(row);
    QSignalSpy changed(row, &SliderRow::valueChanged);
    row->set_value_silently(70);
    EXPECT_EQ(row->slider->value(), 70);
    EXPECT_EQ(row->edit->text(), QStringLiteral("70"));
    // While the box has focus a half-typed value stays.
    row->edit->setFocus();
    ASSERT_TRUE(row->edit->hasFocus());
    row->edit->selectAll();
    QTest::keyClicks(row->edit, QStringLiteral("3"));
    // The box has focus and holds the half-typed "3", so only the slider takes the new value 20
    // and the user's typing is kept.
    row->set_value_silently(20);
    EXPECT_EQ(row->slider->value(), 20);
    EXPECT_EQ(row->edit->text(), QStringLiteral("3"));
    EXPECT_EQ(changed.count(), 0);

    // A row without a box takes the same call and stays just as quiet.
    SliderRow plain(QStringLiteral("Speed"), 0, 10, 5);
    QSignalSpy plain_changed(&plain, &SliderRow::valueChanged);
    plain.set_value_silently(8);
    EXPECT_EQ(plain.slider->value(), 8);
    EXPECT_EQ(plain_changed.count(), 0);
}

// A double click on the tappable label asks for a reset and leaves the value alone, so whoever
// listens decides what the reset value is.
TEST(SliderRow, TappableLabelAsksForAReset) {
    SliderRow row(QStringLiteral("Light"), -100, 100, 30, {.bipolar = true, .tappable = true});
    QSignalSpy reset(&row, &SliderRow::resetAsked);
    QSignalSpy changed(&row, &SliderRow::valueChanged);
    EXPECT_EQ(row.lbl->toolTip(), i18n::t("grade.tap_reset"));
    EXPECT_EQ(row.lbl->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseDClick(row.lbl, Qt::LeftButton);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(changed.count(), 0);
}

// ---- Wheel policy -----------------------------------------------------------------------------

TEST(QuietSlider, WheelScrollsTheColumnAndLeavesTheValue) {
    // Twenty rows in a 120 px tall area overflow it, and the assert makes sure there is something
    // to scroll before the wheel is tested.
    QScrollArea area;
    area.resize(300, 120);
    auto* column = new QWidget;
    auto* lay = new QVBoxLayout(column);
    std::vector<SliderRow*> rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back(new SliderRow(QStringLiteral("Row %1").arg(i), -100, 100, i, {.bipolar = i % 2 == 1}));
        lay->addWidget(rows.back());
    }
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    // Row 0 has a plain slider and row 1 a BiSlider, so both kinds are checked. A -120 delta is
    // one notch downwards, and it must move the scroll bar instead of the slider's value.
    for (SliderRow* row : {rows[0], rows[1]}) {
        QSignalSpy changed(row, &SliderRow::valueChanged);
        const int before = area.verticalScrollBar()->value();
        const int value = row->slider->value();
        const QPointF at(row->slider->width() / 2.0, row->slider->height() / 2.0);
        QWheelEvent wheel(at, row->slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->slider, &wheel);
        EXPECT_GT(area.verticalScrollBar()->value(), before);
        EXPECT_EQ(row->slider->value(), value);
        EXPECT_EQ(changed.count(), 0);
    }
}

// Without a scroll area above it, the slider leaves the wheel event unaccepted so that it travels
// on to the parent, and the value stays at 5.
TEST(QuietSlider, WithoutAScrollAreaTheWheelPassesOn) {
    QuietSlider s;
    s.setRange(0, 10);
    s.setValue(5);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&s, &wheel);
    EXPECT_EQ(s.value(), 5);
    EXPECT_FALSE(wheel.isAccepted());
}

// ---- BiSlider painting ---------------------------------------------------------------------------

TEST(BiSlider, PaintsTheDistanceFromZero) {
    // In a 214 px wide slider the handle centre runs from 7 to 207, so the middle, where the value
    // is zero, sits at 107. The accent fill spans from the middle to the handle centre. At 50 the
    // centre is 7 + 150 / 200 × 200 = 157, so x = 130 is lit and x = 100 is not.
    BiSlider s;
    s.setRange(-100, 100);
    s.resize(214, 28);
    const int cy = 14;
    // The slider is rendered again on every call, so each check sees the current value and enabled
    // state. The colour tolerance is 10 per channel.
    auto accent_at = [&](int x) { return near_colour(render(&s).pixel(x, cy), QColor(look::ACCENT), 10); };

    s.setValue(0);
    for (int x = 0; x < s.width(); ++x) EXPECT_FALSE(accent_at(x)) << x;

    s.setValue(-20);  // handle centre 7 + 80 / 200 * 200 = 87; middle 107
    EXPECT_DOUBLE_EQ(s.handle_centre(), 87.0);
    EXPECT_TRUE(accent_at(100));
    EXPECT_FALSE(accent_at(40));   // nothing from the left end
    EXPECT_FALSE(accent_at(150));  // nothing right of the middle

    s.setValue(50);
    EXPECT_TRUE(accent_at(130));
    EXPECT_FALSE(accent_at(100));

    s.setEnabled(false);
    for (int x = 0; x < s.width(); ++x) EXPECT_FALSE(accent_at(x)) << x;
    // The centre tick is always there, above the groove.
    const QImage img = render(&s);
    // The tick at x = 107 must be more opaque than the pixels 4 px to its right, on the row 4 px
    // above the groove's centre line.
    EXPECT_GT(qAlpha(img.pixel(107, cy - 4)), qAlpha(img.pixel(111, cy - 4)));
}

// With a zero-width range the test expects the handle at half the width: 100 / 2 = 50.
TEST(BiSlider, EqualBoundsPutTheHandleInTheMiddle) {
    BiSlider s;
    s.setRange(0, 0);
    s.resize(100, 28);
    EXPECT_DOUBLE_EQ(s.handle_centre(), 50.0);
}

// tabular must keep the font's family and point size unchanged.
TEST(Tabular, KeepsTheFont) {
    QFont f(QStringLiteral("DejaVu Sans"), 11);
    const QFont t = tabular(f);
    EXPECT_EQ(t.family(), f.family());
    EXPECT_EQ(t.pointSize(), 11);
}

// A slider takes the focus from Tab only (a click or the wheel leaves the
// keys where they were) and then wears a ring around its handle.
TEST(QuietSlider, TabFocusOnlyAndARingAroundTheHandle) {
    QWidget host;
    auto* before = new QLineEdit(&host);
    auto* slider = new QuietSlider(&host);
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setGeometry(0, 40, 200, 28);
    host.resize(220, 80);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_EQ(slider->focusPolicy(), Qt::TabFocus);
    before->setFocus();
    // Clicking the handle must not take the focus away from the line edit.
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->handle_rect().center());
    EXPECT_TRUE(before->hasFocus());
    auto ring_lit = [&] {
        const QImage img = slider->grab().toImage();
        const QRect h = slider->handle_rect();
        // Just outside the handle, left of it, on its centre line.
        return near_colour(img.pixel(std::max(0, h.left() - 1), h.center().y()), QColor(look::ACCENT_TEXT), 40);
    };
    EXPECT_FALSE(ring_lit());
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_TRUE(ring_lit());
    // Once Tab has given it the focus, the slider responds to the arrow keys, and one press moves
    // 50 to 51.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 51);
}

MORVANE_WIDGETS_TEST_MAIN

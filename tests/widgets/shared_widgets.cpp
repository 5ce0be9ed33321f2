// Shared small widgets, the painted boxes and the message dialog.
#include "ui/widgets/shared_widgets.h"

#include "identity/identity.h"
#include "look/icons.h"
#include "settings/i18n.h"
#include "widgets_main.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace morvane;
using namespace morvane::ui;
using namespace widgets_test;

// ---- _spaced ------------------------------------------------------------------------

TEST(Spaced, LaysOutParagraphs) {
    // The bottom margin is filled in per paragraph: 7 px before a following paragraph, 0 on the
    // last one, so "First\n\nSecond" gives 7 and then 0.
    const QString plain = QStringLiteral("margin-top:0px; margin-right:0px; margin-bottom:%1px; margin-left:0px;");
    struct Case {
        QString text;
        bool ask;
        QString want;
    };
    // A question styles only its last paragraph: a 10 px top margin and weight 600 instead of the
    // plain margins, while earlier paragraphs keep the plain style, as the "It failed." case
    // shows.
    const Case cases[] = {
        {"Saved.", false, QStringLiteral("<p style=\"%1\">Saved.</p>").arg(plain.arg(0))},
        {"Replace it?", true,
         "<p style=\"margin-top:10px; margin-right:0px; margin-bottom:0px; margin-left:0px; font-weight:600;\">"
         "Replace it?</p>"},
        {"First\n\nSecond", false,
         QStringLiteral("<p style=\"%1\">First</p><p style=\"%2\">Second</p>").arg(plain.arg(7), plain.arg(0))},
        {"It failed.\n\nTry again?", true,
         QStringLiteral("<p style=\"%1\">It failed.</p>").arg(plain.arg(7)) +
             "<p style=\"margin-top:10px; margin-right:0px; margin-bottom:0px; margin-left:0px; font-weight:600;\">"
             "Try again?</p>"},
        // A single line break stays inside the paragraph.
        {"one\ntwo", false, QStringLiteral("<p style=\"%1\">one<br>two</p>").arg(plain.arg(0))},
        // Special characters show as written; bold runs take the shortest match.
        {"a < b & c", false, QStringLiteral("<p style=\"%1\">a &lt; b &amp; c</p>").arg(plain.arg(0))},
        {"**Save** or **keep** it", false,
         QStringLiteral("<p style=\"%1\"><b>Save</b> or <b>keep</b> it</p>").arg(plain.arg(0))},
        {"**<tmp>/a&b.gif**", false,
         QStringLiteral("<p style=\"%1\"><b>&lt;tmp&gt;/a&amp;b.gif</b></p>").arg(plain.arg(0))},
    };
    // Whole strings are compared, so any change in the order or spacing of the style properties
    // fails every case.
    for (const Case& c : cases) EXPECT_EQ(_spaced(c.text, c.ask), c.want) << c.text.toStdString();
}

// ---- alert ------------------------------------------------------------------------------

namespace {

// Runs `act` on the message box once it is up.
void when_dialog(std::function<void(QMessageBox*)> act) {
    // The zero-delay timer fires only once an event loop runs, which is inside the modal dialog
    // that alert opens, so the box is the active modal widget by then; it must be queued before
    // alert is called.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // ASSERT only leaves the lambda; the alert then stays open until something else closes it.
        ASSERT_NE(box, nullptr);
        act(box);
    });
}

}  // namespace

// The logo, the program's name in the title bar only, and the message as the
// box's text (no second heading above it).
TEST(Alert, ShowsTheLogoAndTheMessageUnderTheAppNameTitle) {
    QString title, text, info;
    QSize icon;
    int buttons = 0;
    when_dialog([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        info = box->informativeText();
        // The device-independent size keeps the 64 px check true at any device pixel ratio.
        icon = box->iconPixmap().deviceIndependentSize().toSize();
        buttons = int(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(alert(nullptr, QStringLiteral("Saved to <Desktop>")));
    EXPECT_EQ(title, identity::current().app_name);
    // The box text is _spaced of the raw message, so the angle brackets reach the label escaped.
    EXPECT_EQ(text, _spaced(QStringLiteral("Saved to <Desktop>")));
    EXPECT_TRUE(info.isEmpty());
    EXPECT_EQ(icon, QSize(64, 64));
    EXPECT_EQ(buttons, 1);
}

namespace {
// A style that puts its icons on dialog buttons, as desktop themes do.
struct IconButtonStyle : QProxyStyle {
    int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w, QStyleHintReturn* r) const override {
        // Forcing this hint makes the base style hand out icons, which the alert box has to
        // remove.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, o, w, r);
    }
};
}  // namespace

// Under a style that gives dialog buttons icons, OK, Yes and No still carry
// none; and a long message is laid out wide, not wrapped into a narrow column.
TEST(Alert, ButtonsWithoutIconsAndAWideLongMessage) {
    // The name is copied first because setStyle deletes the style in use; the style is rebuilt
    // from this name at the end.
    const QString before = QApplication::style()->name();  // setStyle deletes the style in use
    auto* style = new IconButtonStyle;
    style->setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(style);
    {
        // Checks that the proxy style really gives icons, so the empty-icon checks below mean
        // something.
        QDialogButtonBox probe(QDialogButtonBox::Ok);
        ASSERT_FALSE(probe.button(QDialogButtonBox::Ok)->icon().isNull()) << "the style gives no icons to test with";
    }
    const QString long_text = QStringLiteral(
        "**holiday.mp4**\n\nThe video in this file can’t be decoded: the file is damaged or incomplete (a download "
        "or copy that didn’t finish, a broken recording). Try the original, or copy it again.\n\ndecode: Invalid "
        "data found when processing input");
    for (const bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "question" : "message");
        // _alert_box builds the box without running it, so the test can show, measure and hide it
        // itself.
        const auto box = _alert_box(nullptr, long_text, ask);
        for (QAbstractButton* b : box->buttons()) EXPECT_TRUE(b->icon().isNull()) << b->text().toStdString();
        box->show();
        // Processing events lets the shown box lay out and size its label before the widths are
        // read.
        QCoreApplication::processEvents();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // The box takes Qt's soft limit (half the screen, at most 500 px)
        // before it wraps: the long paragraph takes a few lines, not a dozen.
        const int soft = std::min(box->screen()->geometry().width() / 2, 500);
        EXPECT_GE(box->width(), soft) << "label " << label->width();
        // Twelve lines is the bound for the long paragraph; wrapping it into a narrow column would
        // take more.
        EXPECT_LE(label->height(), label->fontMetrics().lineSpacing() * 12);
        box->hide();
    }
    QApplication::setStyle(QStyleFactory::create(before));
}

// The question's buttons speak the interface language (Qt's own are English).
TEST(Alert, QuestionButtonsAreInTheInterfaceLanguage) {
    const auto box = _alert_box(nullptr, QStringLiteral("Overwrite?"), true);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), i18n::t("dlg.yes"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), i18n::t("dlg.no"));
    // Yes is the default button, which is what Return presses in the question test below.
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
}

TEST(Alert, PlainMessageAnswersTrueEvenOnEscape) {
    when_dialog([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // Escape closes a plain message, yet alert still reports true.
    EXPECT_TRUE(alert(nullptr, QStringLiteral("Done")));
}

TEST(Alert, QuestionAnswersTrueOnlyForYes) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> act;
        bool want;
    };
    const Case cases[] = {
        {"yes", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
        {"enter picks the default Yes", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"no", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, false},
        {"escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"closed", [](QMessageBox* b) { b->close(); }, false},
    };
    for (const Case& c : cases) {
        // Each case queues its own action before alert opens the box, since each call runs a new
        // modal loop.
        when_dialog(c.act);
        EXPECT_EQ(alert(nullptr, QStringLiteral("Overwrite?"), true), c.want) << c.name;
    }
}

// ---- DragBar ------------------------------------------------------------------------------

namespace {
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        // Returning false lets the event go on to its target, so the filter only counts presses
        // that reach the window.
        return false;
    }
};
}  // namespace

TEST(DragBar, WithoutASystemMoveThePressFallsThrough) {
    // The offscreen platform cannot move windows: the press is left to the
    // default handling, which passes it on to the parent.
    QWidget window;
    window.resize(200, 60);
    auto* bar = new DragBar(&window);
    bar->resize(200, 40);
    window.show();
    PressCounter parent_presses;
    window.installEventFilter(&parent_presses);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(100, 20));
    // One press at the window means the bar passed its press on rather than taking it.
    EXPECT_EQ(parent_presses.presses, 1);
}

// ---- KeyButton --------------------------------------------------------------------------

TEST(KeyButton, WidthIsTheGroupPlusTheStylePadding) {
    KeyButton b;
    b.setStyleSheet(QStringLiteral("QToolButton { padding: 0px 10px; border: none; }"));
    b.setIcon(look::icon("play", look::TEXT, 16));
    b.setIconSize(QSize(16, 16));
    b.setText(QStringLiteral("IN"));
    // Polishing first applies the style sheet, so the font and padding read below are the ones the
    // size hint uses.
    b.ensurePolished();
    const int label = b.fontMetrics().horizontalAdvance(QStringLiteral("IN"));
    // The content group is the 16 px icon, the gap and the label's advance.
    const int group = 16 + KeyButton::GAP + label;
    // The style adds the sheet's padding (and its own small frame) around the group.
    QStyleOptionToolButton opt;
    opt.initFrom(&b);
    const QSize styled =
        b.style()->sizeFromContents(QStyle::CT_ToolButton, &opt, QSize(group, b.fontMetrics().height()), &b);
    EXPECT_EQ(b.sizeHint().width(), styled.width());
    // The sheet's 10 px padding on each side adds at least 20 px to the group.
    EXPECT_GE(b.sizeHint().width(), group + 20);

    const int without = b.sizeHint().width();
    b.set_hint(QStringLiteral("I"));
    QFont hf = b.font();
    hf.setPixelSize(10);
    hf.setWeight(QFont::Normal);
    // A hint adds one more gap plus the hint's advance in a 10 px normal-weight font.
    EXPECT_EQ(b.sizeHint().width(), without + KeyButton::GAP + QFontMetrics(hf).horizontalAdvance(QStringLiteral("I")));
}

TEST(KeyButton, DisabledHintIsDrawnAtHalfAlpha) {
    // Only a hint, white at alpha 102, on a black button: its brightest pixel
    // shows the alpha it was drawn with.
    KeyButton b(QStringLiteral("M"), 30, QColor(255, 255, 255, 102));
    // On a black ground the hint's green channel equals the alpha it was drawn with, since the
    // hint is white.
    b.setStyleSheet(QStringLiteral("QToolButton { background: black; border: none; padding: 0px; }"));
    b.resize(60, 40);
    auto brightest = [&] {
        const QImage img = render(&b);
        int best = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) best = std::max(best, qGreen(img.pixel(x, y)));
        return best;
    };
    EXPECT_NEAR(brightest(), 102, 3);
    b.setEnabled(false);
    // Disabling halves the drawn alpha, 102 to 51; the tolerance of 3 allows for rounding in the
    // blend.
    EXPECT_NEAR(brightest(), 51, 3);
}

// ---- VongQuay, TheDangChay -----------------------------------------------------------------

TEST(VongQuay, TurnsOnlyWhileShown) {
    QWidget host;
    auto* v = new VongQuay(&host);
    // The widget takes a 16 by 16 size of its own, before it is laid out.
    EXPECT_EQ(v->size(), QSize(16, 16));
    EXPECT_FALSE(v->spinning());
    host.show();
    // Spinning follows visibility, including the parent's: hiding either the widget or its host
    // stops it.
    EXPECT_TRUE(v->spinning());
    v->hide();
    EXPECT_FALSE(v->spinning());
    v->show();
    EXPECT_TRUE(v->spinning());
    host.hide();
    EXPECT_FALSE(v->spinning());
}

TEST(TheDangChay, ShowsTheFigureOnlyWhenGiven) {
    QWidget host;
    auto* pill = new TheDangChay(&host);
    host.show();
    pill->dat(QStringLiteral("Exporting"));
    EXPECT_EQ(pill->objectName(), QStringLiteral("Pill"));
    // The pill lets mouse events pass through to whatever lies under it.
    EXPECT_TRUE(pill->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(pill->figure_label()->isVisible());
    // The height stays at 32 with or without the figure; only the width grows to fit it.
    EXPECT_EQ(pill->height(), 32);
    const int narrow = pill->width();
    pill->dat(QStringLiteral("Exporting"), QStringLiteral("42 %"));
    EXPECT_TRUE(pill->figure_label()->isVisible());
    EXPECT_EQ(pill->figure_label()->text(), QStringLiteral("42 %"));
    EXPECT_GT(pill->width(), narrow);
    EXPECT_EQ(pill->height(), 32);
}

// ---- ThanhChay ------------------------------------------------------------------------------

TEST(ThanhChay, FillFollowsTheRoundedTrack) {
    ThanhChay bar;
    // Eight px high, so row 4 runs through the middle of the track.
    bar.resize(200, 8);
    bar.setRange(0, 100);
    auto accent_columns = [&] {
        const QImage img = render(&bar);
        int cols = 0;
        for (int x = 0; x < img.width(); ++x) cols += near_colour(img.pixel(x, 4), QColor(look::ACCENT), 40);
        return std::make_pair(cols, img);
    };
    bar.setValue(0);
    // At value 0 no column is accent-coloured, yet the track itself is drawn.
    EXPECT_EQ(accent_columns().first, 0);
    EXPECT_GT(qAlpha(render(&bar).pixel(100, 4)), 0);  // the track itself shows

    // 1 of 100 on a 200 px bar is 2 px; 1 to 3 columns allows for antialiasing at the rounded end.
    bar.setValue(1);  // a 2-pixel sliver
    const auto [cols, img] = accent_columns();
    EXPECT_GE(cols, 1);
    EXPECT_LE(cols, 3);
    // Its left end follows the track's curve: the corner pixel is not filled.
    EXPECT_LT(qAlpha(img.pixel(0, 0)), 60);
    EXPECT_GT(qBlue(img.pixel(1, 4)), qRed(img.pixel(1, 4)));

    bar.setValue(100);
    // At 100 nearly every column is filled; the rounded ends keep a few from matching.
    EXPECT_GT(accent_columns().first, 190);
}

TEST(ThanhChay, ShareUsesASpanOfAtLeastOne) {
    ThanhChay bar;
    bar.setRange(5, 5);
    bar.setValue(5);
    // A 5 to 5 range has a span of 0; using a span of at least 1 gives a share of 0 rather than a
    // division by zero.
    EXPECT_EQ(bar.share(), 0.0);
    bar.setRange(0, 200);
    bar.setValue(50);
    // 50 in 0 to 200 is 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(bar.share(), 0.25);
}

// ---- BongCot ----------------------------------------------------------------------------------

TEST(BongCot, StaysAgainstItsEdgeAndIsCutAtTheOther) {
    // 50 logical px at density 2: red for the first 25, blue for the rest.
    QImage shot(100, 10, QImage::Format_ARGB32);
    shot.fill(Qt::blue);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x) shot.setPixel(x, y, qRgb(255, 0, 0));
    // At ratio 2 the 100-pixel image is 50 logical px wide, red for logical x 0 to 24.
    shot.setDevicePixelRatio(2);
    // Anchored to the right, the 30 px widget shows logical x 20 to 50, so widget x 2 is logical
    // 22 and red.
    BongCot right(shot, true);
    right.resize(30, 5);
    const QImage r = render(&right);
    EXPECT_EQ(r.pixel(2, 2), qRgb(255, 0, 0));   // image x 22
    EXPECT_EQ(r.pixel(10, 2), qRgb(0, 0, 255));  // image x 30
    EXPECT_EQ(r.pixel(29, 2), qRgb(0, 0, 255));  // the image's right edge
    // Anchored to the left it shows logical x 0 to 30, so the change from red to blue falls
    // between widget x 24 and 26.
    BongCot left(shot, false);
    left.resize(30, 5);
    const QImage l = render(&left);
    EXPECT_EQ(l.pixel(0, 2), qRgb(255, 0, 0));
    EXPECT_EQ(l.pixel(24, 2), qRgb(255, 0, 0));
    EXPECT_EQ(l.pixel(26, 2), qRgb(0, 0, 255));
    EXPECT_TRUE(left.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// ---- Painted boxes ------------------------------------------------------------------------------

TEST(PaintedBox, ColoursByState) {
    // The cases share one widget and their changes build up: hover stays set for the later cases,
    // and the disabled case is also hovered and focused.
    QWidget w;
    struct Case {
        const char* state;
        std::function<void()> set;
        bool focused;
        QColor ground, border;
    };
    const Case cases[] = {
        {"normal", [&] {}, false, QColor(0, 0, 0, 71), QColor(255, 255, 255, 36)},
        {"hover", [&] { w.setAttribute(Qt::WA_UnderMouse, true); }, false, QColor(0, 0, 0, 71),
         QColor(255, 255, 255, 61)},
        {"focused beats hover", [&] {}, true, QColor(0, 0, 0, 89), QColor(look::ACCENT)},
        {"disabled beats focus", [&] { w.setEnabled(false); }, true, QColor(0, 0, 0, 41), QColor(255, 255, 255, 18)},
    };
    for (const Case& c : cases) {
        c.set();
        // mau_o returns the ground and border colours for the widget's state and the focus flag it
        // is given.
        const auto [ground, border] = mau_o(&w, c.focused);
        EXPECT_EQ(ground, c.ground) << c.state;
        EXPECT_EQ(border, c.border) << c.state;
    }
}

TEST(PaintedBox, BorderLiesInsideAndCornersAreRound) {
    QWidget w;
    w.resize(60, 28);
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        // Painted focused, so the top border row is the accent and the ground has alpha 89, as in
        // the colour table above.
        ve_o(p, &w, true);
    }
    // The border is drawn inside the rect, so the top row in the middle is border, while the
    // corner pixel is cut by the rounding.
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);                                 // rounded corner
    EXPECT_TRUE(near_colour(img.pixel(30, 0), QColor(look::ACCENT), 30));  // top border row
    EXPECT_GT(qAlpha(img.pixel(30, 0)), 200);
    EXPECT_EQ(qAlpha(img.pixel(30, 14)), 89);  // ground
}

TEST(PaintedBox, WidgetsThatPaintTheirBoxOptOutOfTheSheetBox) {
    ONhap edit;
    HopChon combo;
    for (QWidget* w : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&combo)}) {
        // Both constructors set the muot property and turn on hover events, which the painted
        // boxes need for their hover colour.
        EXPECT_TRUE(w->property("muot").toBool());
        EXPECT_TRUE(w->testAttribute(Qt::WA_Hover));
    }
}

// ---- HopChon --------------------------------------------------------------------------------------

TEST(HopChon, PlacesItsText) {
    HopChon left(false);
    left.addItem(QStringLiteral("A very long preset name that cannot possibly fit"));
    left.resize(120, 28);
    // The left-aligned text starts 12 px in and stops 22 px before the right edge: 120 - 22 - 12 =
    // 86 px wide, with the long name elided to end in an ellipsis that fits.
    EXPECT_EQ(left.text_rect(), QRect(12, 0, 120 - 22 - 12, 28));
    EXPECT_TRUE(left.shown_text().endsWith(QChar(0x2026)));
    EXPECT_LE(left.fontMetrics().horizontalAdvance(left.shown_text()), left.text_rect().width());

    HopChon centred;
    centred.addItem(QStringLiteral("480p"));
    centred.resize(120, 28);
    // Centred text keeps 22 px free on each side: 120 - 44 = 76 px.
    EXPECT_EQ(centred.text_rect(), QRect(22, 0, 120 - 44, 28));
    EXPECT_EQ(centred.shown_text(), QStringLiteral("480p"));
}

TEST(HopChon, PopupRowsKeepTheAccentOnTheCurrentValue) {
    HopChon combo;
    combo.addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    combo.setCurrentIndex(1);
    auto* delegate = qobject_cast<_MucXo*>(combo.view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, 120, 30);
    opt.font = combo.font();
    // Each popup row is at least 30 px high.
    EXPECT_GE(delegate->sizeHint(opt, combo.model()->index(0, 0)).height(), 30);

    auto paint_row = [&](int row, bool hovered) {
        QImage img(120, 30, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        QStyleOptionViewItem o = opt;
        if (hovered) o.state |= QStyle::State_MouseOver;
        delegate->paint(&p, o, combo.model()->index(row, 0));
        return img;
    };
    const QImage current = paint_row(1, false);
    // The current row keeps the accent even when it is not hovered; its fill starts 1 px below the
    // row's top.
    EXPECT_TRUE(near_colour(current.pixel(60, 3), QColor(look::ACCENT), 2));
    EXPECT_EQ(qAlpha(current.pixel(60, 0)), 0);  // inset 1 px at the top
    const QImage hovered = paint_row(0, true);
    // A hovered row gets only a faint fill of alpha 20, and a row that is neither gets none.
    EXPECT_EQ(qAlpha(hovered.pixel(60, 3)), 20);  // a faint light, not the accent
    EXPECT_EQ(qAlpha(paint_row(2, false).pixel(60, 3)), 0);
}

// Where translucent pop-ups are not blended (here: the offscreen platform,
// like X11 without a compositor) the open list is cut to its rounded shape,
// so its corners show what lies under it, never black.
TEST(HopChon, PopupIsCutToItsRoundedShapeWithoutTranslucency) {
    // The test needs the unblended case; on a platform with translucent popups it stops here.
    ASSERT_FALSE(HopChon::translucent_popups());
    QWidget host;
    host.resize(300, 200);
    auto* combo = new HopChon(false, &host);
    combo->addItems({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")});
    combo->setGeometry(10, 10, 200, 28);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    combo->showPopup();
    // The list view sits in its own popup window, whose mask is read below.
    QWidget* popup = combo->view()->window();
    ASSERT_NE(popup, &host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRegion mask = popup->mask();
    ASSERT_FALSE(mask.isEmpty());
    const QRect r = popup->rect();
    for (QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(mask.contains(r.center()));
    EXPECT_TRUE(mask.contains(QPoint(r.center().x(), r.top())));  // the straight edges stay whole
    EXPECT_TRUE(mask.contains(QPoint(r.left(), r.center().y())));
    combo->hidePopup();
}

TEST(RoundedRegion, LeavesTheCornersOut) {
    // With a radius of 10, (0, 0) and (1, 1) fall in the cut corner; (10, 10) and points on the
    // straight edges stay in.
    const QRegion region = rounded_region(QRect(0, 0, 100, 60), 10);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(1, 1)));
    EXPECT_TRUE(region.contains(QPoint(10, 10)));
    EXPECT_TRUE(region.contains(QPoint(50, 0)));
    EXPECT_TRUE(region.contains(QPoint(0, 30)));
}

// A key-hint button with the keyboard's focus wears the ring: ACCENT_TEXT,
// white on the accent-filled primary button.
TEST(KeyButton, FocusRing) {
    QWidget host;
    auto* b = new KeyButton(QStringLiteral("I"), 10, QColor(255, 255, 255, 102), &host);
    b->setText(QStringLiteral("Set IN"));
    b->setFocusPolicy(Qt::TabFocus);
    b->resize(120, 28);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Focus is cleared so the first grab shows the button without its ring.
    b->clearFocus();
    // Pixel (60, 1) lies on the top edge, where the ring is drawn.
    auto edge = [&] { return b->grab().toImage().pixel(60, 1); };
    EXPECT_FALSE(near_colour(edge(), QColor(look::ACCENT_TEXT), 30));
    b->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(b->hasFocus());
    EXPECT_TRUE(near_colour(edge(), QColor(look::ACCENT_TEXT), 30));
    // Named PrimaryTool, the button is the accent-filled primary kind, and its ring turns white.
    b->setObjectName(QStringLiteral("PrimaryTool"));
    EXPECT_TRUE(near_colour(edge(), QColor(Qt::white), 30));
}

// The stop icon the running Copy GIF wears is drawn (a cross, not blank).
TEST(Icons, CloseIsDrawn) {
    const QImage img = look::pixmap(QStringLiteral("close"), look::Tint(Qt::white), 16).toImage();
    ASSERT_FALSE(img.isNull());
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) lit += qAlpha(img.pixel(x, y)) > 128;
    EXPECT_GT(lit, 10);
    // The centre of the cross is lit, the middle of each edge is not.
    EXPECT_GT(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 128);
    EXPECT_LT(qAlpha(img.pixel(img.width() / 2, 1)), 60);
}

MORVANE_WIDGETS_TEST_MAIN

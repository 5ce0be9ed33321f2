// The body's columns in the real window: the right-hand column's slide out
// and in (driven step by step through its animation), the layers' heights,
// the remembered width, the centre's minimum, and the working-zone rings.
#include <QCheckBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QVariantAnimation>

#include "ui/app/adjust_column.h"
#include "ui/app/columns.h"
#include "ui/app/settings_column.h"
#include "ui/app/window_geometry.h"
#include "ui/widgets/shared_widgets.h"
#include "window_support.h"

namespace {

using namespace morvane;
using app_test::WindowTest;
using ui::Columns;

class ColumnsTest : public WindowTest {
protected:
    Columns& cols() { return w->columns(); }
    QSplitter* body() { return w->findChild<QSplitter*>(QStringLiteral("Body")); }
    QSplitter* right() { return static_cast<QSplitter*>(w->right_column()); }
    int right_w() { return w->right_column()->isHidden() ? 0 : body()->sizes()[2]; }
    int centre_w() { return body()->sizes()[1]; }
    int handle_w() { return body()->handleWidth(); }
    // Runs the running slide to its end in `steps` even steps, answering the
    // right-hand column's width after each.
    std::vector<int> run_slide(int steps = 10, int from_ms = 0) {
        std::vector<int> widths;
        QVariantAnimation* a = cols().slide();
        if (!a) return widths;
        for (int i = 1; i <= steps; ++i) {
            a->setCurrentTime(from_ms + (Columns::TRUOT_MS - from_ms) * i / steps);
            widths.push_back(right_w());
        }
        QCoreApplication::processEvents();
        return widths;
    }
    // Drags the body's handle before the right-hand column by dx pixels.
    void drag_handle(int dx) {
        // The handle moves under the pointer: every event carries the
        // pointer's place on the screen as fixed at the press.
        QWidget* h = body()->handle(2);
        const QPointF at(h->width() / 2.0, h->height() / 2.0);
        const QPointF screen = h->mapToGlobal(at);
        auto send = [&](QEvent::Type type, double x, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent e(type, h->mapFromGlobal(screen + QPointF(x, 0)), screen + QPointF(x, 0), b, held,
                          Qt::NoModifier);
            QApplication::sendEvent(h, &e);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i) send(QEvent::MouseMove, dx * i / 4.0, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, dx, Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
    }
    static ui::WindowSizes sizes() {
        using ui::MainWindow;
        return {QSize(MainWindow::INITIAL_W, MainWindow::INITIAL_H), QSize(MainWindow::MIN_W, MainWindow::MIN_H)};
    }
    int snapshots() { return static_cast<int>(w->findChildren<ui::BongCot*>().size()); }
    static int min_height(const QWidget* layer) { return ui::min_height(layer); }
};

bool increasing(const std::vector<int>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1]) return false;
    return true;
}
bool decreasing(const std::vector<int>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] > v[i - 1]) return false;
    return true;
}

// ---- Width ----------------------------------------------------------------------------------------

TEST_F(ColumnsTest, AtStartTheRightColumnIsItsWidthAndTheCentreTakesTheRest) {
    EXPECT_EQ(right_w(), Columns::RIGHT_W);
    EXPECT_EQ(centre_w(), body()->width() - Columns::RIGHT_W - handle_w());
    EXPECT_TRUE(w->left_column()->isHidden());
    EXPECT_EQ(cols().vung(), QStringLiteral("xem"));
    EXPECT_TRUE(cols().ring(QStringLiteral("xem"))->isVisible());
}

TEST_F(ColumnsTest, HidingTheLastLayerSlidesTheColumnOutAndShowingOneSlidesItBackIn) {
    const int total = body()->width();
    const int min_before = w->right_column()->minimumWidth();
    chrome().side_toggle->setChecked(false);
    // Still there while it slides, under a picture of itself.
    ASSERT_TRUE(cols().sliding());
    EXPECT_EQ(cols().about_to_hide(), w->right_column());
    EXPECT_TRUE(w->side_column()->isVisible());
    EXPECT_EQ(snapshots(), 1);
    const std::vector<int> out = run_slide();
    EXPECT_TRUE(decreasing(out));
    EXPECT_GT(out[2], 0);
    EXPECT_LT(out[2], Columns::RIGHT_W);
    EXPECT_FALSE(cols().sliding());
    EXPECT_TRUE(w->right_column()->isHidden());
    EXPECT_TRUE(w->side_column()->isHidden());
    EXPECT_EQ(snapshots(), 0);
    EXPECT_EQ(centre_w(), total);
    EXPECT_EQ(w->right_column()->minimumWidth(), min_before);
    EXPECT_EQ(w->right_column()->maximumWidth(), QWIDGETSIZE_MAX);

    chrome().grade_toggle->setChecked(true);
    ASSERT_TRUE(cols().sliding());
    EXPECT_TRUE(w->grade_column()->isVisible());
    const std::vector<int> in = run_slide();
    EXPECT_TRUE(increasing(in));
    EXPECT_LT(in[0], Columns::RIGHT_W / 2);
    EXPECT_EQ(in.back(), Columns::RIGHT_W);
    EXPECT_EQ(centre_w(), total - Columns::RIGHT_W - handle_w());
    EXPECT_EQ(w->right_column()->maximumWidth(), QWIDGETSIZE_MAX);
}

// The centre and the right-hand column share the same total through a slide.
TEST_F(ColumnsTest, TheCentreFillsWhatTheSlidingColumnLeaves) {
    const int total = body()->width();
    chrome().side_toggle->setChecked(false);
    QVariantAnimation* a = cols().slide();
    ASSERT_NE(a, nullptr);
    for (int ms : {20, 60, 120, 180}) {
        a->setCurrentTime(ms);
        EXPECT_EQ(centre_w() + right_w() + handle_w(), total) << ms;
    }
    run_slide();
}

TEST_F(ColumnsTest, ToggleTwiceQuicklyReversesTheSlideWithoutAJump) {
    chrome().side_toggle->setChecked(false);
    run_slide();
    // The export flow opens the board through the columns: the toggle follows.
    cols()._toggle_board(true);
    EXPECT_TRUE(chrome().board_toggle->isChecked());
    cols().slide()->setCurrentTime(60);
    const int before = right_w();
    ASSERT_GT(before, 0);
    ASSERT_LT(before, Columns::RIGHT_W);
    chrome().board_toggle->setChecked(false);
    ASSERT_TRUE(cols().sliding());
    cols().slide()->setCurrentTime(1);
    EXPECT_NEAR(right_w(), before, 8);
    const std::vector<int> back = run_slide(10, 1);
    EXPECT_TRUE(decreasing(back));
    EXPECT_TRUE(w->right_column()->isHidden());
    EXPECT_TRUE(w->board_panel()->isHidden());
    EXPECT_EQ(w->right_column()->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(snapshots(), 0);
}

// Another layer shown while the last one slides out: the slide turns back,
// and the layer that was asked away still goes.
TEST_F(ColumnsTest, ALayerShownDuringTheSlideOutTurnsItBack) {
    chrome().side_toggle->setChecked(false);
    cols().slide()->setCurrentTime(100);
    chrome().grade_toggle->setChecked(true);
    EXPECT_EQ(cols().about_to_hide(), nullptr);
    EXPECT_TRUE(w->side_column()->isHidden());
    EXPECT_FALSE(chrome().side_toggle->isChecked());
    EXPECT_EQ(snapshots(), 0);
    const std::vector<int> in = run_slide();
    EXPECT_TRUE(increasing(in));
    EXPECT_EQ(in.back(), Columns::RIGHT_W);
    EXPECT_TRUE(w->grade_column()->isVisible());
    EXPECT_FALSE(w->right_column()->isHidden());
}

TEST_F(ColumnsTest, TheDraggedWidthIsRememberedAcrossHideAndShow) {
    drag_handle(-84);
    const int dragged = right_w();
    ASSERT_NEAR(dragged, 500, 3);
    EXPECT_EQ(cols().right_width(), dragged);
    chrome().side_toggle->setChecked(false);
    run_slide();
    chrome().side_toggle->setChecked(true);
    run_slide();
    EXPECT_EQ(right_w(), dragged);
    // A window resize keeps it too.
    w->resize(1400, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(right_w(), dragged);
}

TEST_F(ColumnsTest, ANarrowWindowKeepsTheCentreAtItsMinimum) {
    struct Case {
        int drag;    // handle drag before the resize
        int centre;  // -1: whatever the right-hand column leaves
    };
    for (const Case& c : {Case{0, -1}, Case{-300, Columns::CENTRE_MIN}}) {
        SCOPED_TRACE(c.drag);
        w->resize(ui::MainWindow::INITIAL_W, ui::MainWindow::INITIAL_H);
        QCoreApplication::processEvents();
        if (c.drag) drag_handle(c.drag);
        const int remembered = cols().right_width();
        w->resize(w->minimumSize());
        QCoreApplication::processEvents();
        const int body_w = body()->width();
        if (c.centre < 0) {
            EXPECT_EQ(right_w(), remembered);
            EXPECT_EQ(centre_w(), body_w - remembered - handle_w());
        } else {
            EXPECT_EQ(centre_w(), c.centre);
            EXPECT_EQ(right_w(), body_w - c.centre - handle_w());
        }
        EXPECT_GE(centre_w(), Columns::CENTRE_MIN);
    }
}

// ---- Height ---------------------------------------------------------------------------------------

TEST_F(ColumnsTest, VisibleLayersShareTheHeightAndHidingOneOfTwoIsInstant) {
    struct Case {
        const char* name;
        bool side, grade, board;
    };
    const Case cases[] = {
        {"settings and adjust", true, true, false},          {"all three", true, true, true},
        {"adjust alone after settings", false, true, false}, {"board alone after adjust", false, false, true},
        {"settings and board", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Showing first, hiding after, so the column never empties.
        if (c.side) chrome().side_toggle->setChecked(true);
        if (c.grade) chrome().grade_toggle->setChecked(true);
        if (c.board) chrome().board_toggle->setChecked(true);
        run_slide();
        if (!c.side) chrome().side_toggle->setChecked(false);
        if (!c.grade) chrome().grade_toggle->setChecked(false);
        if (!c.board) chrome().board_toggle->setChecked(false);
        EXPECT_FALSE(cols().sliding());
        QCoreApplication::processEvents();
        std::vector<int> heights, minimums, fixed;
        int used = 0;
        for (QWidget* layer : {w->side_column(), w->grade_column(), w->board_panel()})
            if (!layer->isHidden()) {
                heights.push_back(layer->height());
                minimums.push_back(min_height(layer));
                fixed.push_back(ui::fixed_height(layer));
                used += layer->height();
            }
        ASSERT_EQ(heights.size(), static_cast<std::size_t>(c.side + c.grade + c.board));
        const int handles = right()->handleWidth() * (static_cast<int>(heights.size()) - 1);
        EXPECT_EQ(used + handles, right()->height());
        if (heights.size() >= 2) {
            // The parts that do not scroll first, then equal shares, except
            // for a layer whose minimum is above its share.
            const QList<int> shares = ui::share_heights(right()->height() - handles, minimums, fixed);
            for (std::size_t i = 0; i < heights.size(); ++i) {
                EXPECT_NEAR(heights[i], shares[int(i)], 1) << "layer " << i;
                EXPECT_GE(heights[i], minimums[i]) << "layer " << i;
            }
        }
        EXPECT_EQ(right_w(), Columns::RIGHT_W);
    }
}

TEST(ShareHeights, EqualSharesUnlessAMinimumIsAboveItsShare) {
    struct Case {
        const char* name;
        int room;
        std::vector<int> minimums;
        QList<int> expected;
    };
    const Case cases[] = {
        {"equal", 600, {10, 10, 10}, {200, 200, 200}},
        {"remainder to the last", 601, {10, 10, 10}, {200, 200, 201}},
        {"one above its share", 600, {300, 10, 10}, {300, 150, 150}},
        // 250 first leaves 175 each, under the second's 180: it is fixed in
        // the second round and the third takes the rest.
        {"two rounds", 600, {250, 180, 10}, {250, 180, 170}},
        {"minimums over the room", 400, {300, 200}, {300, 200}},
        {"one layer", 500, {100}, {500}},
        {"no room", 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::share_heights(c.room, c.minimums), c.expected) << c.name;
    // A layer's part that does not scroll comes first: 600 less 240 and 100
    // leaves 260, 86 each and the remainder of 2 to the last two.
    EXPECT_EQ(ui::share_heights(600, {280, 40, 140}, {240, 0, 100}), (QList<int>{326, 87, 187}));
    // A minimum above its share still holds: 700 less 340 leaves 360, 120
    // each, under the second's 200; the other two share 160.
    EXPECT_EQ(ui::share_heights(700, {280, 200, 140}, {240, 0, 100}), (QList<int>{320, 200, 180}));
}

// Every column shown in the window the rule gives small screens, and at the
// window's minimum size: the export controls and the readout are wholly in
// sight, and no column is squeezed under its minimum.
TEST_F(ColumnsTest, OnSmallScreensEveryColumnFitsAndTheExportControlsShow) {
    const struct {
        const char* name;
        QSize window;
    } cases[] = {
        {"1366x768", ui::place_window({QRect(0, 0, 1366, 768)}, 0, sizes()).size()},
        {"1280x720", ui::place_window({QRect(0, 0, 1280, 720)}, 0, sizes()).size()},
        {"minimum", sizes().minimum},
    };
    chrome().grade_toggle->setChecked(true);
    chrome().board_toggle->setChecked(true);
    run_slide();
    ui::SettingsColumn& side = w->settings_column();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->resize(c.window);
        QCoreApplication::processEvents();
        // The layers are shared again as when a column is shown at this size.
        chrome().board_toggle->setChecked(false);
        chrome().board_toggle->setChecked(true);
        run_slide();
        ASSERT_EQ(w->size(), c.window);
        // Wholly in sight: inside every widget it lies in, up to the window,
        // so that no scroll area or splitter cuts it.
        auto in_sight = [&](QWidget* x) {
            if (!x->isVisible()) return false;
            for (QWidget* p = x; p != w.get(); p = p->parentWidget())
                if (!p->parentWidget()->rect().contains(p->geometry())) return false;
            return true;
        };
        EXPECT_TRUE(in_sight(side.btn_copy));
        EXPECT_TRUE(in_sight(side.btn_export));
        EXPECT_TRUE(in_sight(side.btn_board));
        for (const auto& [key, label] : side.readout) EXPECT_TRUE(in_sight(label)) << key.toStdString();
        // The right-hand column at its width, its three layers at least at
        // their minimums, and the centre at least at its own.
        EXPECT_EQ(right_w(), Columns::RIGHT_W);
        EXPECT_GE(centre_w(), Columns::CENTRE_MIN);
        EXPECT_GE(w->centre_column()->height(), min_height(w->centre_column()));
        for (QWidget* layer : {w->side_column(), w->grade_column(), w->board_panel()}) {
            EXPECT_TRUE(layer->isVisible());
            EXPECT_GE(layer->height(), min_height(layer)) << layer->objectName().toStdString();
            EXPECT_GE(layer->width(), layer->minimumWidth()) << layer->objectName().toStdString();
        }
        // The transport and trim controls, Copy's neighbours on the screen.
        for (QWidget* x : {static_cast<QWidget*>(chrome().btn_play), static_cast<QWidget*>(chrome().btn_set_out),
                           static_cast<QWidget*>(w->timeline()), static_cast<QWidget*>(chrome().board_toggle)})
            EXPECT_TRUE(in_sight(x));
    }
}

// ---- Working zones --------------------------------------------------------------------------------

class ZoneTest : public ColumnsTest {
protected:
    // Which rings show, by zone key.
    QStringList lit() {
        QStringList keys;
        for (const char* k : {"grade", "board", "preset", "xem"})
            if (cols().ring(QString::fromLatin1(k))->isVisible()) keys << QString::fromLatin1(k);
        return keys;
    }
    // A click through the window at `w`'s point `at`, as a user makes it.
    void click(QWidget* target, QPoint at = QPoint(6, 6)) {
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, target->mapTo(w.get(), at));
        QCoreApplication::processEvents();
    }
};

TEST_F(ZoneTest, ClicksMoveTheRingAndAHiddenColumnShowsNone) {
    chrome().grade_toggle->setChecked(true);
    QCoreApplication::processEvents();
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* zone;
        QStringList rings;
    };
    const Step steps[] = {
        {"click the adjust column", [this] { click(w->grade_column()); }, "grade", {"grade"}},
        {"click the settings column", [this] { click(w->side_column()); }, "preset", {"preset"}},
        {"click the timeline", [this] { click(w->timeline()); }, "xem", {"xem"}},
        {"click the adjust column again", [this] { click(w->grade_column(), QPoint(30, 60)); }, "grade", {"grade"}},
        {"hide the adjust column", [this] { chrome().grade_toggle->setChecked(false); }, "grade", {}},
        {"click the top bar", [this] { click(chrome().logo); }, "grade", {}},
        {"click the video", [this] { click(w->video_view(), QPoint(80, 80)); }, "xem", {"xem"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(cols().vung(), QString::fromLatin1(s.zone));
        EXPECT_EQ(lit(), s.rings);
    }
}

TEST_F(ZoneTest, AHiddenZoneCannotBecomeTheWorkingZone) {
    cols()._dat_vung(QStringLiteral("board"));
    EXPECT_EQ(cols().vung(), QStringLiteral("xem"));
    EXPECT_EQ(lit(), QStringList{QStringLiteral("xem")});
    EXPECT_EQ(cols()._vung_cua(w->board_panel()), QString());
    EXPECT_EQ(cols()._vung_cua(chrome().logo), QString());
    QWidget stranger;
    EXPECT_EQ(cols()._vung_cua(&stranger), QString());
}

// The ring lies over its zone, above every child, and lets clicks through.
TEST_F(ZoneTest, TheRingCoversItsZoneDrawsInTheAccentAndLetsClicksThrough) {
    chrome().grade_toggle->setChecked(true);
    QCoreApplication::processEvents();
    ui::AdjustColumn* adj = &w->adjust_column();
    click(adj);
    ui::VongSang* ring = cols().ring(QStringLiteral("grade"));
    ASSERT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->geometry(), adj->rect());
    EXPECT_EQ(adj->children().last(), ring);
    // It follows a resize of its zone.
    w->resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(ring->geometry(), adj->rect());

    const QImage shot = w->grab().toImage();
    const QPoint edge = adj->mapTo(w.get(), QPoint(1, adj->height() / 2));
    EXPECT_TRUE(widgets_test::near_colour(shot.pixel(edge * shot.devicePixelRatio()), QColor(look::ACCENT), 40));

    ASSERT_FALSE(adj->chk_crop->isChecked());
    adj->scroll->ensureWidgetVisible(adj->chk_crop);
    QCoreApplication::processEvents();
    click(adj->chk_crop, QPoint(8, adj->chk_crop->height() / 2));
    EXPECT_TRUE(adj->chk_crop->isChecked());
    adj->chk_crop->setChecked(false);
}

}  // namespace

MORVANE_WIDGETS_TEST_MAIN

// The main window's frame: the widget tree with its names and first
// visibility, the status chip, clip name fitting, the strip stack, the button
// factories, the application-wide event filter and resizing.
#include "window_support.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QWindow>

#include "look/theme.h"
#include "settings/i18n.h"
#include "ui/app/overlays.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline_text.h"

using namespace app_test;
using morvane::i18n::t;
namespace ui = morvane::ui;
namespace look = morvane::look;

// ---- The tree ----------------------------------------------------------------------

TEST_F(WindowTest, TitleAndSizes) {
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Morvane 3.7"));
    // The tests' screen of 1920×1080 holds the design size.
    EXPECT_EQ(w->size(), QSize(1560, 900));
    // The window cannot be shrunk below 1040×600, so the later resizes to 1100, 1200 and 1300 wide
    // and 760 to 900 tall all take effect as given rather than being clamped.
    EXPECT_EQ(w->minimumSize(), QSize(1040, 600));
}

// Each row checks four things: the part exists, its window() is the main window (so it sits inside
// the window's tree and is not a separate top level), its object name where one is asked for, and
// its visibility right after setup.
TEST_F(WindowTest, EveryPartHasItsNameAndFirstVisibility) {
    ui::Chrome& c = chrome();
    struct Row {
        const char* part;
        QWidget* widget;
        const char* name;  // nullptr: no name asked for
        // Expected isVisible() at first show; a false row is a part that stays hidden until
        // something calls for it, such as the status chip until set_status or the toast until a
        // message.
        bool visible;
    };
    // Names are not unique: the four toggles share BarTool, both side columns share RightStack and
    // both bars share BottomBar, so a name marks a kind of part rather than a single widget.
    const Row rows[] = {
        {"top bar", c.top_bar, "TopBar", true},
        {"logo", c.logo, "BarLogo", true},
        {"status chip", c.status_chip, "StatusChip", false},
        {"status dot", c.status_dot, "StatusDot", false},
        {"status text", c.status_text, "StatusText", false},
        {"adjust toggle", c.grade_toggle, "BarTool", true},
        {"settings toggle", c.side_toggle, "BarTool", true},
        {"board toggle", c.board_toggle, "BarTool", true},
        {"gear", c.gear, "BarTool", true},
        {"body", w->findChild<QSplitter*>(QStringLiteral("Body")), "Body", true},
        {"left column", w->left_column(), "RightStack", false},
        {"right column", w->right_column(), "RightStack", true},
        {"centre column", w->centre_column(), nullptr, true},
        {"clip strip", c.clip_strip, "ClipStrip", true},
        {"clip name", c.clip_name, "ClipNameOver", true},
        {"clip meta", c.clip_meta, "ClipMetaOver", true},
        {"video view", w->video_view(), nullptr, true},
        {"transport bar", c.transport, "BottomBar", true},
        {"timecode", c.timecode, "Timecode", true},
        {"total", c.timecode_total, "TimecodeDim", true},
        {"play", c.btn_play, nullptr, true},
        {"speed", c.speed_btn, "SpeedBtn", true},
        {"grab", c.btn_grab, nullptr, true},
        {"timeline", w->timeline(), nullptr, true},
        {"trim bar", c.trim_bar, "BottomBar", true},
        {"set IN", c.btn_set_in, "TrimTool", true},
        {"set OUT", c.btn_set_out, "TrimTool", true},
        {"clear", c.btn_clear, "TrimTool", true},
        {"zoom out", c.btn_zoom_out, "ZoomStep", true},
        {"zoom slider", c.zoom_slider, "ZoomSlider", true},
        {"zoom in", c.btn_zoom_in, "ZoomStep", true},
        {"settings column", w->side_column(), nullptr, true},
        {"adjust column", w->grade_column(), nullptr, false},
        {"clip board", w->board_panel(), nullptr, false},
        {"toast", w->overlays().toast_label(), "Toast", false},
        {"progress pill", w->overlays().pill(), nullptr, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.part);
        ASSERT_NE(r.widget, nullptr);
        EXPECT_EQ(r.widget->window(), w.get());
        if (r.name) {
            EXPECT_EQ(r.widget->objectName(), QString::fromLatin1(r.name));
        }
        // isVisible() is true only when the widget and all its ancestors are shown, so a true row
        // also proves every parent on its way up is shown.
        EXPECT_EQ(r.widget->isVisible(), r.visible);
    }
}

TEST_F(WindowTest, FirstStateOfTheControls) {
    ui::Chrome& c = chrome();
    EXPECT_TRUE(c.side_toggle->isChecked());
    EXPECT_FALSE(c.grade_toggle->isChecked());
    EXPECT_FALSE(c.board_toggle->isChecked());
    // Loop starts switched on and reverse off; a change to either first state must change these
    // two lines.
    EXPECT_TRUE(c.btn_loop->isChecked());
    EXPECT_FALSE(c.btn_reverse->isChecked());
    EXPECT_EQ(c.clip_name->text(), t("bar.no_file"));
    EXPECT_EQ(c.clip_meta->text(), t("bar.drop_hint"));
    EXPECT_EQ(c.speed_btn->text(), QStringLiteral("100%"));
    // The decimal mark comes from morvane::decimal_mark(), so the expected text is built with it;
    // under a comma mark, "0:00.00" becomes "0:00,00".
    const QChar mark = morvane::decimal_mark();
    EXPECT_EQ(c.timecode->text(), ui::clock_text(0, 25, mark));
    EXPECT_TRUE(c.timecode->text().startsWith(QStringLiteral("0:00.00").replace(QLatin1Char('.'), mark)));
    EXPECT_EQ(c.timecode_total->text(), QStringLiteral("/ 0:00.00").replace(QLatin1Char('.'), mark));
    // Only the top bar's height comes from a theme constant; the transport and trim bar heights
    // are fixed numbers here and must follow any change in the window.
    EXPECT_EQ(c.top_bar->height(), look::BAR_H);
    EXPECT_EQ(c.transport->height(), 44);
    EXPECT_EQ(c.trim_bar->height(), 40);
    EXPECT_EQ(c.zoom_slider->width(), ui::ZOOM_W);
    // The gear opens its menu at once: preferences, update check, about.
    EXPECT_EQ(c.gear->popupMode(), QToolButton::InstantPopup);
    // actions() returns every action the menu holds, so adding or removing a gear menu entry
    // changes this count.
    EXPECT_EQ(c.gear_menu->actions().size(), 4);
    EXPECT_EQ(c.act_update->text(), t("menu.update"));
    // The keys belong to the video view from the start.
    EXPECT_TRUE(w->video_view()->hasFocus());
    // vung() names the working zone; "xem" is the zone that the timeline and the trim buttons also
    // give in APressMovesTheWorkingZone.
    EXPECT_EQ(w->columns().vung(), QStringLiteral("xem"));
}

// Two widths are tried so that centring is shown to follow a resize and not just the design size.
TEST_F(WindowTest, PlayGroupStaysCentredAsTheWindowResizes) {
    for (int width : {1560, 1200}) {
        w->resize(width, 900);
        QCoreApplication::processEvents();
        QWidget* group = chrome().btn_play->parentWidget();
        const int bar_mid = chrome().transport->width() / 2;
        // The group's geometry is in its parent's coordinates and is compared with half the
        // transport bar's width, so this relies on the group sitting directly in the transport
        // bar; 2 px allows for rounding.
        const int group_mid = group->geometry().center().x();
        EXPECT_NEAR(group_mid, bar_mid, 2) << width;
    }
}

// The trim and zoom groups keep their own spacing: the free width of the bar
// goes to its trailing stretch, not into the gaps between the buttons.
TEST_F(WindowTest, TrimAndZoomGroupsStayPacked) {
    ui::Chrome& c = chrome();
    // QRect::right() is left + width − 1, so the gap is left − right − 1: a button at left 100 and
    // 24 wide has right 123, and a next left of 128 gives 128 − 123 − 1 = 4.
    EXPECT_EQ(c.btn_zoom_out->geometry().left() - c.btn_fit->geometry().right() - 1, 4);
    EXPECT_EQ(c.zoom_slider->geometry().left() - c.btn_zoom_out->geometry().right() - 1, 4);
    EXPECT_EQ(c.btn_zoom_in->geometry().left() - c.zoom_slider->geometry().right() - 1, 4);
    const QWidget* trim = c.btn_set_in->parentWidget();
    const QWidget* zoom = c.btn_fit->parentWidget();
    // The space between the trim group and the zoom group is look::PAD, while the free width goes
    // elsewhere.
    EXPECT_EQ(zoom->geometry().left() - trim->geometry().right() - 1, look::PAD);
}

TEST_F(WindowTest, ColumnTogglesShowAndHideTheirColumns) {
    ui::Chrome& c = chrome();
    c.board_toggle->setChecked(true);
    EXPECT_TRUE(w->board_panel()->isVisible());
    // With the settings tier off, the right column still shows because the board tier is on.
    c.side_toggle->setChecked(false);
    EXPECT_FALSE(w->side_column()->isVisible());
    EXPECT_TRUE(w->right_column()->isVisible());
    // Every tier hidden: the right column slides out and the centre takes the room.
    c.board_toggle->setChecked(false);
    // Hiding the last tier slides the column out; finish_slide completes that animation so the
    // right column's final visibility can be read.
    finish_slide();
    EXPECT_FALSE(w->right_column()->isVisible());
    // Turning a tier back on shows the right column at once; no slide has to finish first.
    c.grade_toggle->setChecked(true);
    EXPECT_TRUE(w->right_column()->isVisible());
    EXPECT_TRUE(w->grade_column()->isVisible());
}

// ---- Status chip ---------------------------------------------------------------------

TEST_F(WindowTest, StatusChipTones) {
    ui::Chrome& c = chrome();
    struct Row {
        QString tone;
        const char* colour;
    };
    // Each tone maps to one theme colour: busy to amber, ok to green, bad to red.
    const Row rows[] = {
        {QStringLiteral("busy"), look::AMBER}, {QStringLiteral("ok"), look::GREEN}, {QStringLiteral("bad"), look::RED}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tone.toStdString());
        w->set_status(QStringLiteral("Reading the file…"), r.tone);
        EXPECT_TRUE(c.status_chip->isVisible());
        EXPECT_EQ(c.status_text->text(), QStringLiteral("Reading the file…"));
        // Events are processed so the chip is laid out before its height and centre are read.
        QCoreApplication::processEvents();
        // A small pill centred in the bar, not a block of the bar's height.
        EXPECT_EQ(c.status_chip->height(), ui::CHIP_H);
        EXPECT_NEAR(c.status_chip->geometry().center().y(), look::BAR_H / 2, 2);
        for (QWidget* part : {c.status_chip, static_cast<QWidget*>(c.status_dot), static_cast<QWidget*>(c.status_text)})
            EXPECT_EQ(part->property("tone").toString(), r.tone) << part->objectName().toStdString();
        // Re-polished: the style sheet's colour for the tone is in force.
        EXPECT_EQ(c.status_text->palette().color(QPalette::WindowText), QColor(r.colour));
    }
    // Without a tone argument set_status uses busy.
    w->set_status(QStringLiteral("again"));
    EXPECT_EQ(c.status_text->property("tone").toString(), QStringLiteral("busy"));  // the default tone
    // Empty text hides the whole chip and clears its text.
    w->set_status(QString());
    EXPECT_FALSE(c.status_chip->isVisible());
    EXPECT_TRUE(c.status_text->text().isEmpty());
}

// ---- Clip name fitting --------------------------------------------------------------------

namespace {
// 6 + 300 + 11 = 317 characters, far wider than any strip width used here, so fitting must always
// shorten it.
const QString LONG_NAME = QStringLiteral("Begin_") + QString(300, QLatin1Char('x')) + QStringLiteral("_finish.mp4");
}

TEST_F(WindowTest, LongClipNameIsShortenedInTheMiddleOnEveryStripResize) {
    // Only the session's clip name is set, with no file opened; the strip resize is what makes the
    // label fit it.
    w->session().clip_name = LONG_NAME;
    for (int width : {1500, 1100}) {
        w->resize(width, 900);
        QCoreApplication::processEvents();
        const QLabel* name = chrome().clip_name;
        const QString shown = name->text();
        SCOPED_TRACE(width);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Begin_"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("_finish.mp4"))) << shown.toStdString();
        // U+2026 is the single-character ellipsis that marks the cut in the middle.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        // The room is the strip's width less three gaps and the meta label's preferred width; the
        // shown name must fit it and use all but 40 px of it.
        const int room = chrome().clip_strip->width() - 3 * look::GAP - chrome().clip_meta->sizeHint().width();
        EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), room);
        EXPECT_GT(name->fontMetrics().horizontalAdvance(shown), room - 40);
    }
}

// The 40 px rule on a strip of its own, where any width can be set.
TEST(ClipNameFitting, NothingChangesUntilMoreThan40PxAreFree) {
    // A Chrome is built on its own: the top bar first, then the clip strip, which this test owns
    // through unique_ptr.
    ui::Chrome c;
    c.build_top_bar();
    std::unique_ptr<QFrame> strip(c.build_clip_strip());
    strip->ensurePolished();
    // The strip width is set to room + 3 × GAP + meta, so the room seen by _place_overlay is
    // exactly r.room.
    const int meta = c.clip_meta->sizeHint().width();
    const QString before = c.clip_name->text();
    struct Row {
        int room;
        bool changes;
    };
    // -5 and 40 leave the text as it was while 41 and 120 change it, so fitting happens only when
    // more than 40 px are free.
    for (const Row& r : {Row{-5, false}, Row{40, false}, Row{41, true}, Row{120, true}}) {
        SCOPED_TRACE(r.room);
        // The label is reset each row so a change is measured against the same starting text.
        c.clip_name->setText(before);
        strip->resize(r.room + 3 * look::GAP + meta, 40);
        c._place_overlay(LONG_NAME);
        EXPECT_EQ(c.clip_name->text() != before, r.changes) << c.clip_name->text().toStdString();
        if (r.changes) {
            // Qt's elision and its advance can differ by a rounded pixel.
            EXPECT_LE(c.clip_name->fontMetrics().horizontalAdvance(c.clip_name->text()), r.room + 1);
        }
    }
    // A name that fits is shown whole; without a clip name the label's own text is fitted.
    strip->resize(2000, 40);
    c._place_overlay(QStringLiteral("short.mp4"));
    EXPECT_EQ(c.clip_name->text(), QStringLiteral("short.mp4"));
    // With an empty clip name, _place_overlay fits the label's current text instead, here into a
    // 300 px room.
    c.clip_name->setText(LONG_NAME);
    strip->resize(300 + 3 * look::GAP + meta, 40);
    c._place_overlay(QString());
    EXPECT_TRUE(c.clip_name->text().startsWith(QStringLiteral("Begin_")));
    EXPECT_TRUE(c.clip_name->text().endsWith(QStringLiteral("_finish.mp4")));
    EXPECT_LT(c.clip_name->text().size(), LONG_NAME.size());
}

// ---- Strip stack and factories ------------------------------------------------------------------

TEST(StripStack, HeightFollowsTheShownPageNotTheTallest) {
    // Each row sets the current page and expects both size hints to match that page's height: 100
    // for the fixed page, the label's hint height, and 400 for the tall page.
    ui::_ChongDai stack;
    auto* fixed = new QWidget;
    fixed->setFixedHeight(100);
    auto* hinted = new QLabel(QStringLiteral("a line"));  // minimum height 0, preferred height > 0
    auto* tall = new QWidget;
    tall->setMinimumHeight(400);
    stack.addWidget(fixed);
    stack.addWidget(hinted);
    stack.addWidget(tall);
    struct Row {
        QWidget* page;
        int height;
    };
    for (const Row& r : {Row{fixed, 100}, Row{hinted, hinted->sizeHint().height()}, Row{tall, 400}}) {
        stack.setCurrentWidget(r.page);
        EXPECT_EQ(stack.sizeHint().height(), r.height);
        EXPECT_EQ(stack.minimumSizeHint().height(), r.height);
    }
    // With no pages, the stack's size hint equals that of a plain QStackedWidget.
    ui::_ChongDai empty;
    EXPECT_EQ(empty.sizeHint(), QStackedWidget().sizeHint());
}

TEST_F(WindowTest, StripStackIsExactlyAsTallAsTheTimeline) {
    // The timeline's parent, the strip stack, must be exactly as tall as the timeline, with no
    // extra height from other pages.
    EXPECT_EQ(w->timeline()->parentWidget()->height(), w->timeline()->height());
}

TEST(ButtonFactories, ToolAndBarButtons) {
    // The arguments are the icon name, the tooltip, which also becomes the accessible name, the
    // icon size and whether the button can be checked.
    std::unique_ptr<QToolButton> tb(ui::tool_button(QStringLiteral("loop"), QStringLiteral("Loop  (L)"), 22, true));
    EXPECT_EQ(tb->iconSize(), QSize(22, 22));
    EXPECT_EQ(tb->toolTip(), QStringLiteral("Loop  (L)"));
    EXPECT_EQ(tb->accessibleName(), QStringLiteral("Loop  (L)"));
    EXPECT_TRUE(tb->isCheckable());
    EXPECT_EQ(tb->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(tb->icon().isNull());
    // A plain tool button carries no graphics effect; only bar_button adds one.
    EXPECT_EQ(tb->graphicsEffect(), nullptr);

    std::unique_ptr<QToolButton> bar(ui::bar_button(QStringLiteral("panel"), QStringLiteral("Board"), 15, true));
    EXPECT_EQ(bar->objectName(), QStringLiteral("BarTool"));
    ASSERT_NE(bar->graphicsEffect(), nullptr);
    EXPECT_TRUE(bar->graphicsEffect()->isEnabled());
    // The bar button's shadow effect follows the checked state, disabled while checked and enabled
    // again once unchecked.
    bar->setChecked(true);  // a pressed-in button casts no shadow
    EXPECT_FALSE(bar->graphicsEffect()->isEnabled());
    bar->setChecked(false);
    EXPECT_TRUE(bar->graphicsEffect()->isEnabled());

    std::unique_ptr<ui::KeyButton> trim(ui::_trim_button(QStringLiteral("mark_in"), QStringLiteral("Set IN"),
                                                         QStringLiteral("I"), QStringLiteral("Set IN here  (I)")));
    EXPECT_EQ(trim->objectName(), QStringLiteral("TrimTool"));
    EXPECT_EQ(trim->hint(), QStringLiteral("I"));
    EXPECT_EQ(trim->height(), 26);
    EXPECT_EQ(trim->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // The trim button's icon yields a pixmap for the disabled mode as well.
    EXPECT_FALSE(trim->icon().pixmap(16, QIcon::Disabled).isNull());

    std::unique_ptr<QWidget> group(ui::_bar_group({new QLabel, new QLabel}));
    EXPECT_EQ(group->objectName(), QStringLiteral("BarGroup"));
    // _bar_group lays out its widgets with a spacing of 3 and holds exactly the widgets given.
    EXPECT_EQ(group->layout()->spacing(), 3);
    EXPECT_EQ(group->layout()->count(), 2);
}

// ---- Event filter -----------------------------------------------------------------------------

class EventFilterTest : public WindowTest {
protected:
    // A text field and a plain label are added inside the settings column at fixed places, so
    // clicks at small offsets land on them.
    void SetUp() override {
        WindowTest::SetUp();
        // A text field in the settings column, as the column will have.
        field = new QLineEdit(w->side_column());
        field->setGeometry(10, 10, 120, 28);
        field->show();
        plain = new QLabel(QStringLiteral("label"), w->side_column());
        plain->setGeometry(10, 60, 120, 28);
        plain->show();
    }
    // Focus is asserted so every row starts from the field holding the keys.
    void focus_field() {
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }
    QLineEdit* field = nullptr;
    QLabel* plain = nullptr;
};

// Double-clicking the view shows a hidden settings column by checking its toggle, not just by
// showing the widget.
TEST_F(EventFilterTest, DoubleClickOnTheViewShowsAHiddenSettingsColumn) {
    chrome().side_toggle->setChecked(false);
    finish_slide();
    ASSERT_FALSE(w->side_column()->isVisible());
    QTest::mouseDClick(w->video_view(), Qt::LeftButton);
    EXPECT_TRUE(chrome().side_toggle->isChecked());
    EXPECT_TRUE(w->side_column()->isVisible());
}

TEST_F(EventFilterTest, DoubleClickOutsideTheCentreLeavesTheSettingsColumnHidden) {
    chrome().side_toggle->setChecked(false);
    // The board is turned on so the right column stays shown and the board can be clicked.
    chrome().board_toggle->setChecked(true);
    QTest::mouseDClick(w->board_panel(), Qt::LeftButton);
    EXPECT_FALSE(chrome().side_toggle->isChecked());
    EXPECT_FALSE(w->side_column()->isVisible());
}

TEST_F(EventFilterTest, DoubleClickHandsTheKeysBackUnlessItLandsInATextField) {
    struct Row {
        const char* where;
        QWidget* target;
        bool field_keeps_focus;
    };
    const Row rows[] = {
        {"video view", w->video_view(), false},         {"a tool button", chrome().btn_set_in, false},
        {"the clip strip", chrome().clip_strip, false}, {"a label in the settings column", plain, false},
        {"the focused field itself", field, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        focus_field();
        // Each click lands 5 px in from the target's corner, inside even the smallest target.
        QTest::mouseDClick(r.target, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Only a double-click on the focused field leaves it with focus; any other target hands
        // the keys back to the video view.
        EXPECT_EQ(field->hasFocus(), r.field_keeps_focus);
        if (!r.field_keeps_focus) {
            EXPECT_TRUE(w->video_view()->hasFocus());
        }
    }
}

// A real double-click reaches the top-level window object before the widget
// under the pointer; only the widget decides whether it was in a text field.
TEST_F(EventFilterTest, DoubleClickThroughTheWindowOnTheFocusedFieldKeepsItsFocus) {
    focus_field();
    // Events sent to the QWindow go through the window before reaching the widget under the
    // pointer, unlike QTest calls aimed at a widget.
    QWindow* win = w->windowHandle();
    ASSERT_NE(win, nullptr);
    // The point is mapped into main window coordinates, which is the frame the window-level click
    // uses.
    const QPoint at = field->mapTo(w.get(), QPoint(20, 10));
    QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, at);
    // Events are processed before reading focus, since the click arrives through the window and
    // not directly at the widget.
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());
    // And on the view through the window the keys go back to the view.
    QTest::mouseDClick(win, Qt::LeftButton, Qt::NoModifier, w->video_view()->mapTo(w.get(), QPoint(50, 50)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->video_view()->hasFocus());
}

TEST_F(EventFilterTest, APressMovesTheWorkingZone) {
    chrome().board_toggle->setChecked(true);
    struct Row {
        QWidget* target;
        const char* zone;
    };
    // A press on the settings column's label sets the zone to preset, on the board to board, and
    // on the timeline or a trim button to xem.
    for (const Row& r : {Row{plain, "preset"}, Row{w->board_panel(), "board"}, Row{w->timeline(), "xem"},
                         Row{chrome().btn_set_in, "xem"}}) {
        QTest::mouseClick(r.target, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        EXPECT_EQ(w->columns().vung(), QString::fromLatin1(r.zone));
    }
    // The top bar belongs to no zone: the zone stays.
    QTest::mouseClick(chrome().logo, Qt::LeftButton);
    // The zone is still xem from the last row, because the logo press changes nothing.
    EXPECT_EQ(w->columns().vung(), QStringLiteral("xem"));
}

// ---- Resizing -------------------------------------------------------------------------------------

TEST_F(WindowTest, ResizeStartsThumbnailWorkOnlyWithAClipOpen) {
    QTimer& thumbs = w->feed().thumb_timer();
    w->resize(1300, 800);
    QCoreApplication::processEvents();
    // With no clip open, a resize leaves the thumbnail timer stopped and the placeholder texts in
    // place.
    EXPECT_FALSE(thumbs.isActive());
    EXPECT_EQ(chrome().clip_name->text(), t("bar.no_file"));
    EXPECT_EQ(chrome().clip_meta->text(), t("bar.drop_hint"));

    // Giving the session a media info, even a default one, is enough for the next resize to start
    // the timer with THUMB_MS.
    w->session().info = morvane::media::MediaInfo{};
    w->resize(1400, 820);
    EXPECT_TRUE(thumbs.isActive());
    EXPECT_EQ(thumbs.interval(), ui::MediaFeed::THUMB_MS);
    // Once the view has moved, passes come sooner, and stay so.
    thumbs.stop();
    emit w->timeline()->viewMoved();
    EXPECT_EQ(thumbs.interval(), ui::MediaFeed::THUMB_SOON_MS);
    thumbs.stop();
    // A later resize starts the timer again with the shorter interval kept.
    w->resize(1450, 820);
    EXPECT_TRUE(thumbs.isActive());
    EXPECT_EQ(thumbs.interval(), ui::MediaFeed::THUMB_SOON_MS);
}

TEST_F(WindowTest, ToastAndPillSitOverTheVideoView) {
    // A 60-second toast stays visible through every check below.
    w->toast(QStringLiteral("GIF copied"), 60000);
    QLabel* toast = w->overlays().toast_label();
    EXPECT_TRUE(toast->isVisible());
    auto check = [&] {
        // The view is mapped into the central widget's coordinates, so this comparison relies on
        // the toast and pill being placed in that widget.
        const QRect view(w->video_view()->mapTo(w->centralWidget(), QPoint(0, 0)), w->video_view()->size());
        EXPECT_NEAR(toast->geometry().center().x(), view.center().x(), 1);
        // The toast's bottom sits TOAST_LIFT above the view's bottom, with its centre matching the
        // view's within 1 px.
        EXPECT_EQ(toast->geometry().bottom(), view.bottom() - ui::Overlays::TOAST_LIFT);
        w->overlays()._bat_pill(QStringLiteral("Processing"));
        const QRect pill = w->overlays().pill()->geometry();
        // The pill is inset PILL_LE from both the right and the bottom edge of the view.
        EXPECT_EQ(pill.right(), view.right() - ui::Overlays::PILL_LE);
        EXPECT_EQ(pill.bottom(), view.bottom() - ui::Overlays::PILL_LE);
    };
    check();
    w->resize(1200, 760);  // placed again on resize
    QCoreApplication::processEvents();
    check();
    w->overlays()._tat_pill();
    EXPECT_FALSE(w->overlays().pill()->isVisible());
    // A zero timer interval and a zero duration let the toast hide on the next timer pass; the
    // wait allows up to 5 seconds.
    w->overlays().toast_timer().setInterval(0);
    w->toast(QStringLiteral("short"), 0);
    EXPECT_TRUE(fixtures::wait_until([&] { return !toast->isVisible(); }, 5000));
}

MORVANE_WIDGETS_TEST_MAIN

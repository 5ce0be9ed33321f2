// The clip board: the panel's grid, tiles, animation choice, action strip and
// drag-out, and the window's side of it (recording, copy again, save as,
// remove, clear all, opening the board).
#include "export_support.h"
#include "window_support.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>

#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/overlays.h"
#include "ui/app/session.h"
#include "ui/board/board.h"
#include "ui/board/tile.h"
#include "ui/clipboard/clipboard.h"
#include "ui/widgets/shared_widgets.h"

using namespace app_test;
using morvane::i18n::t;
namespace board = morvane::board;
namespace clipboard = morvane::clipboard;
namespace settings = morvane::settings;
namespace ui = morvane::ui;

namespace {

// A small animated GIF (4:3, ten frames), made once per build tree.
QString source_gif() {
    // The lavfi input is a 160x120 test pattern at 10 fps for one second, which gives the ten
    // frames and the 4:3 shape; the tile geometry cases fit exactly this 160x120 picture into
    // their boxes, so changing the size here changes their expected movie sizes.
    return fixtures::generated(QStringLiteral("board_tile.gif"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=size=160x120:rate=10:duration=1")});
}

// Creates the cache folder before handing it out, because the copies made below need it to exist;
// mkpath also succeeds when the folder is already there.
QString cache_dir() {
    QDir().mkpath(settings::folders().CACHE_DIR);
    return settings::folders().CACHE_DIR;
}

// A copy of the fixture GIF in the cache folder under `name` (the board
// deletes its files, so every test makes its own).
QString cache_gif(const QString& name) {
    // Any leftover file of the same name is removed first, since QFile::copy refuses to overwrite
    // an existing target and the expectation below would fail.
    const QString path = QDir(cache_dir()).filePath(name);
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(source_gif(), path)) << path.toStdString();
    // The absolute path is returned so it compares equal to the paths that clip_of builds and that
    // the window tests read back from the board.
    return QFileInfo(path).absoluteFilePath();
}

// The size is read from the file when the clip is built, so a file removed later keeps its old
// size in the Clip; the spec is only text shown in the tooltip.
board::Clip clip_of(const QString& path, const QString& spec = QStringLiteral("120p · 10 fps · 1,0 s")) {
    const QFileInfo fi(path);
    return board::Clip{fi.absoluteFilePath(), fi.fileName(), fi.size(), spec};
}

// Clips come back in the order of `names`, oldest first, each backed by a fresh copy in the cache
// folder; the panel then shows them newest first.
std::vector<board::Clip> clips_named(const QStringList& names) {
    std::vector<board::Clip> out;
    for (const QString& n : names) out.push_back(clip_of(cache_gif(n)));
    return out;
}

// Names in the order the panel holds its tiles, which the grid cases read as reading order, left
// to right and then down.
QStringList tile_names(const board::ClipboardPanel& p) {
    QStringList names;
    for (const board::ClipTile* tile : p.tiles()) names << tile->clip().name;
    return names;
}

// Row and column of a tile in the panel's grid.
QPoint cell_of(const board::ClipboardPanel& p, QWidget* tile) {
    // The span outputs are required by the call but unused; the result is built as (column, row),
    // so x is the column and y the row.
    int row = -1, col = -1, rs = 0, cs = 0;
    p.grid()->getItemPosition(p.grid()->indexOf(tile), &row, &col, &rs, &cs);
    return {col, row};
}

// A shown panel of its own, `width` wide.
struct Shown {
    // The panel is built with the clips, given a fixed 700 px height, shown and waited for before
    // settle(), so every test starts after the first layout and its resize timer have run.
    explicit Shown(int width, const std::vector<board::Clip>& clips = {}) : panel(clips) {
        panel.resize(width, 700);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        settle();
    }
    // Lets the 40 ms resize timer fire.
    void settle() {
        // Events are processed before waiting so a resize just posted has started the timer, and
        // again after it stops so the tile widths it set are laid out.
        QCoreApplication::processEvents();
        QTRY_VERIFY(!panel.resize_timer().isActive());
        QCoreApplication::processEvents();
    }
    // Held by value, so each Shown owns a top-level panel that is destroyed when the case's scope
    // ends.
    board::ClipboardPanel panel;
};

}  // namespace

// ---- The grid ------------------------------------------------------------------------------

TEST(BoardGrid, NewestFirstFillingRowsOfTheColumnCount) {
    struct Case {
        QStringList recorded;  // oldest first
        int cols;
        QStringList shown;  // reading order
        // (column, row) of each shown tile, in the same order as `shown`; the first row of tiles
        // is row 1 in every case.
        std::vector<QPoint> cells;
    };
    // Worked example: four clips in three columns show d, c and b across row 1 and a alone at
    // column 0 of row 2.
    const Case cases[] = {
        {{"a.gif", "b.gif", "c.gif"}, 3, {"c.gif", "b.gif", "a.gif"}, {{0, 1}, {1, 1}, {2, 1}}},
        {{"a.gif", "b.gif", "c.gif", "d.gif"},
         3,
         {"d.gif", "c.gif", "b.gif", "a.gif"},
         {{0, 1}, {1, 1}, {2, 1}, {0, 2}}},
        {{"a.gif", "b.gif", "c.gif", "d.gif", "e.gif"},
         4,
         {"e.gif", "d.gif", "c.gif", "b.gif", "a.gif"},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded.join(',').toStdString() + " cols " + std::to_string(c.cols));
        // A fresh panel per case, so no tile or column count is left over from the previous case.
        Shown s(600);
        // The column count is set before the refill, so the new tiles are placed with the case's
        // count.
        s.panel.set_cols(c.cols);
        s.panel.refill(clips_named(c.recorded));
        EXPECT_EQ(tile_names(s.panel), c.shown);
        ASSERT_EQ(s.panel.tiles().size(), c.cells.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(cell_of(s.panel, s.panel.tiles()[i]), c.cells[i]) << i;
        // With tiles present the empty note stays hidden.
        EXPECT_TRUE(s.panel.empty_label()->isHidden());
    }
}

TEST(BoardGrid, AVanishedFileGetsNoTileAndTheNextTakesItsPlace) {
    Shown s(600);
    std::vector<board::Clip> clips = clips_named({"a.gif", "b.gif", "c.gif"});
    QFile::remove(clips[2].path);  // the newest
    // c.gif's file is gone, so it gets no tile and b.gif, the next newest, takes the first cell
    // (0, 1).
    s.panel.refill(clips);
    EXPECT_EQ(tile_names(s.panel), (QStringList{"b.gif", "a.gif"}));
    EXPECT_EQ(cell_of(s.panel, s.panel.tiles()[0]), QPoint(0, 1));

    // Every file gone: no tile, and the empty text only for an empty list.
    for (const board::Clip& c : clips) QFile::remove(c.path);
    s.panel.refill(clips);
    EXPECT_TRUE(s.panel.tiles().empty());
    EXPECT_TRUE(s.panel.empty_label()->isHidden());
    // Only an empty list shows the note, even though the missing-file list above also produced no
    // tiles.
    s.panel.refill({});
    EXPECT_FALSE(s.panel.empty_label()->isHidden());
}

// The empty board's note is centred on the board, not on a narrow column of
// its own whose wrapped line read as starting with a space.
TEST(BoardGrid, EmptyNoteSpansTheBoardAtEveryWidth) {
    for (const int width : {240, 400, 700}) {
        SCOPED_TRACE(width);
        Shown s(width);
        QLabel* note = s.panel.empty_label();
        ASSERT_FALSE(note->isHidden());
        const QWidget* viewport = s.panel.scroll_area()->viewport();
        // The note's rectangle in viewport coordinates, so its left edge and right edge can be
        // checked against the viewport less the grid's right margin, with a pixel of slack.
        const QRect in_view(note->mapTo(viewport, QPoint(0, 0)), note->size());
        EXPECT_LE(in_view.left(), 1);
        EXPECT_GE(in_view.right(), viewport->width() - 1 - s.panel.grid()->contentsMargins().right() - 1);
        EXPECT_TRUE(note->alignment() & Qt::AlignHCenter);
        // On a board wide enough for it, one line.
        if (note->fontMetrics().horizontalAdvance(note->text()) < in_view.width()) {
            EXPECT_LT(note->height(), 2 * note->fontMetrics().lineSpacing());
        }
        // Widening by 150 px checks that the note grows with the viewport once the resize timer
        // has fired instead of keeping its first width.
        s.panel.resize(width + 150, 700);
        s.settle();
        EXPECT_GE(note->width(), viewport->width() - s.panel.grid()->contentsMargins().right() - 1);
    }
}

TEST(BoardGrid, ColumnSwitchRebuildsOnlyWhenTheCountChanges) {
    Shown s(700, clips_named({"a.gif", "b.gif", "c.gif", "d.gif"}));
    EXPECT_EQ(s.panel.cols(), board::DEFAULT_COLS);
    EXPECT_EQ(s.panel.grid_label()->text(), QStringLiteral("3×3"));
    // Tile width at the default count, kept to show that five columns make narrower tiles.
    const int w3 = s.panel.current_tile_width();
    // QPointer goes null when the rebuild deletes the tile, so the comparison after set_cols reads
    // no freed object.
    QPointer<board::ClipTile> first = s.panel.tiles()[0];

    s.panel.set_cols(5);
    EXPECT_EQ(s.panel.grid_label()->text(), QStringLiteral("5×5"));
    EXPECT_EQ(s.panel.grid_slider()->value(), 5);
    ASSERT_EQ(s.panel.tiles().size(), 4u);
    EXPECT_NE(s.panel.tiles()[0], first.data());                    // rebuilt
    EXPECT_EQ(cell_of(s.panel, s.panel.tiles()[3]), QPoint(3, 1));  // all four on the first row now
    EXPECT_LT(s.panel.current_tile_width(), w3);
    for (const board::ClipTile* tile : s.panel.tiles()) EXPECT_EQ(tile->width(), s.panel.current_tile_width());

    QPointer<board::ClipTile> kept = s.panel.tiles()[0];
    s.panel.set_cols(5);
    EXPECT_EQ(s.panel.tiles()[0], kept.data());  // same count: nothing rebuilt
}

TEST(BoardGrid, TheSliderPicksTheNearestStopAndDrivesTheGrid) {
    Shown s(600, clips_named({"a.gif"}));
    board::GridSlider* slider = s.panel.grid_slider();
    // The stop positions 7, 42 and 77 are measured in this 84 x 20 widget, clicked at y = 10.
    EXPECT_EQ(slider->size(), QSize(84, 20));
    QSignalSpy changed(slider, &board::GridSlider::changed);
    struct Step {
        double x;
        int cols;      // the stop it ends on
        bool emitted;  // whether that changed the stop
    };
    // Stops at 7, 42 and 77.
    const Step steps[] = {{76, 5, true}, {60, 5, false}, {59, 4, true}, {24.5, 3, true}, {0, 3, false}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.x);
        // Cleared per step so the count is that click's alone.
        changed.clear();
        widgets_test::press(slider, QPointF(st.x, 10));
        widgets_test::release(slider, QPointF(st.x, 10));
        EXPECT_EQ(slider->value(), st.cols);
        EXPECT_EQ(s.panel.cols(), st.cols);
        // changed fires only when the picked stop differs from the current one, as the 60 and 0
        // steps show.
        EXPECT_EQ(changed.size(), st.emitted ? 1 : 0);
    }
    // A move with the button held picks too.
    widgets_test::press(slider, QPointF(7, 10));
    widgets_test::drag_to(slider, QPointF(77, 10));
    EXPECT_EQ(s.panel.cols(), 5);
}

TEST(BoardGrid, TileWidthStaysWithinItsLimits) {
    // The viewport is the panel less its 16 px margins; a tile gets a share of
    // it less 6 px and the 8 px spacings.
    struct Case {
        int panel_w;
        int cols;
        int want;
    };
    const Case cases[] = {
        {300, 5, board::MIN_TILE},   // (268 - 6 - 32) / 5 = 46
        {300, 3, 82},                // (268 - 6 - 16) / 3
        {700, 4, 159},               // (668 - 6 - 24) / 4 = 159.5
        {1400, 3, board::MAX_TILE},  // (1368 - 6 - 16) / 3 = 448
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel_w) + " px, " + std::to_string(c.cols) + " cols");
        Shown s(c.panel_w, clips_named({"a.gif"}));
        s.panel.set_cols(c.cols);
        // Confirms the 32 px the case formulas subtract, 16 px each side, before the tile width is
        // checked.
        ASSERT_EQ(s.panel.scroll_area()->viewport()->width(), c.panel_w - 32);
        // 159.5 truncates to 159; the first and last cases land on MIN_TILE and MAX_TILE instead
        // of their computed 46 and 448.
        EXPECT_EQ(s.panel.tile_width(), c.want);
        EXPECT_EQ(s.panel.tiles()[0]->width(), c.want);
    }
}

TEST(BoardGrid, AResizeMovesTheTilesOnlyBeyondTwoPixels) {
    struct Case {
        int grow;     // px added to the panel's width
        int tile_dw;  // change of the computed tile width (3 columns)
        bool resized;
    };
    // With 3 columns the tile width follows a third of the viewport's change.
    const Case cases[] = {{6, 2, false}, {-6, -2, false}, {9, 3, true}, {-9, -3, true}, {30, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grow);
        Shown s(600, clips_named({"a.gif", "b.gif"}));
        // current_tile_width is the width the tiles were given, tile_width the one computed now;
        // they agree once the first settle has run.
        const int w0 = s.panel.current_tile_width();
        ASSERT_EQ(w0, s.panel.tile_width());
        QPointer<board::ClipTile> tile = s.panel.tiles()[0];
        s.panel.resize(s.panel.width() + c.grow, s.panel.height());
        s.settle();
        EXPECT_EQ(s.panel.tile_width() - w0, c.tile_dw);
        ASSERT_TRUE(tile);  // never rebuilt by a resize
        EXPECT_EQ(s.panel.tiles()[0], tile.data());
        EXPECT_EQ(tile->width(), c.resized ? w0 + c.tile_dw : w0);
        // Whether or not the tiles moved, the width the panel remembers matches what the tiles
        // actually have.
        EXPECT_EQ(s.panel.current_tile_width(), tile->width());
    }
}

// ---- Tiles ---------------------------------------------------------------------------------

TEST(BoardTile, ThumbnailBoxAndTheGifInsideItKeepTheirRules) {
    struct Case {
        int w;
        QSize box;    // max(60, w - 16) x max(34, round(box w * 9 / 16))
        QSize movie;  // the 160x120 GIF fitted inside, aspect kept, truncated
    };
    const Case cases[] = {
        {72, {60, 34}, {45, 34}},       // 60 floor; 33.75 -> 34 floor
        {100, {84, 47}, {62, 47}},      // 47.25 -> 47
        {260, {244, 137}, {182, 137}},  // 137.25 -> 137; 160 * 137/120 = 182.67
    };
    // One tile is resized through every case, so each width is applied on top of the previous one.
    board::ClipTile tile(clip_of(cache_gif(QStringLiteral("geo.gif"))), 120, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // For 100: the box is 84 x 47, and the 160x120 GIF scaled to a height of 47 is 62.67 wide,
        // truncated to 62.
        tile.set_tile_width(c.w);
        EXPECT_EQ(tile.width(), c.w);
        EXPECT_EQ(tile.thumb()->size(), c.box);
        ASSERT_NE(tile.movie(), nullptr);
        EXPECT_EQ(tile.movie()->scaledSize(), c.movie);
    }
}

TEST(BoardTile, NameIsElidedInTheMiddleToTheTileWidth) {
    // Long enough to need eliding at 100 px; both the start and the .gif ending must survive,
    // which only middle elision keeps.
    const QString long_name = QStringLiteral("a_really_long_source_name_for_the_board_720p12.5_150pc_rev.gif");
    board::ClipTile tile(clip_of(cache_gif(long_name)), 100, false);
    const QString shown = tile.name_label()->text();
    EXPECT_NE(shown, long_name);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("a_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".gif"))) << shown.toStdString();
    // The elided text must fit in the tile width less 18 px.
    EXPECT_LE(tile.name_label()->fontMetrics().horizontalAdvance(shown), 100 - 18);
    // The tooltip keeps the full name that the label drops.
    EXPECT_EQ(tile.name_label()->toolTip(), long_name);
}

TEST(BoardTile, TooltipCarriesTheSpecAndTheBoardsOwnSize) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Worked example: below 1048576 bytes the size is kilobytes of 1024, rounded (1000 is 1 KB,
    // 1536 is 2 KB, 1048575 is 1024 KB); from there it is megabytes with one decimal, with no
    // larger unit even at 5 GiB.
    const Case cases[] = {{0, "0 KB"},
                          {1000, "1 KB"},
                          {1536, "2 KB"},
                          {1048575, "1024 KB"},
                          {1048576, "1,0 MB"},
                          {1572864, "1,5 MB"},
                          {5LL * 1073741824, "5120,0 MB"}};
    for (const Case& c : cases) {
        // The second argument is the decimal mark; the same table is checked with a comma and with
        // a dot.
        EXPECT_EQ(board::board_size(c.bytes, QLatin1Char(',')), QString::fromUtf8(c.text)) << c.bytes;
        EXPECT_EQ(board::board_size(c.bytes, QLatin1Char('.')), QString::fromUtf8(c.text).replace(u',', u'.'))
            << c.bytes;
    }
    // Without a mark given, the interface language's.
    EXPECT_EQ(board::board_size(1572864), board::board_size(1572864, morvane::i18n::mark()));

    board::Clip clip = clip_of(cache_gif(QStringLiteral("tip.gif")), QStringLiteral("720p · 12,5 fps · 3,2 s"));
    // The recorded size differs from the file's real size, so the tooltip must show the clip's own
    // size field.
    clip.size = 1572864;
    board::ClipTile tile(clip, 120, false);
    EXPECT_EQ(tile.thumb()->toolTip(), t("dyn.tile_tip", {{"spec", QStringLiteral("720p · 12,5 fps · 3,2 s")},
                                                          {"size", board::board_size(1572864)}}));
}

TEST(BoardTile, AnUnreadableGifStillGetsATileSizedToItsBox) {
    const QString path = QDir(cache_dir()).filePath(QStringLiteral("broken.gif"));
    // 300 bytes of junk under a .gif name, so the movie has no picture size to fit.
    fixtures::junk_file(path, 300);
    // With nothing to fit, the movie is scaled to the whole box, as the checks below show.
    board::ClipTile tile(clip_of(path), 120, true);
    // 104 x 58.5, the half going to the even neighbour.
    EXPECT_EQ(tile.thumb()->size(), QSize(104, 58));
    ASSERT_NE(tile.movie(), nullptr);
    EXPECT_EQ(tile.movie()->scaledSize(), QSize(104, 58));
}

TEST(BoardTile, RightClickShowsTheStripOverTheThumbnailAndLeavingHidesIt) {
    QWidget host;
    auto* tile = new board::ClipTile(clip_of(cache_gif(QStringLiteral("strip.gif"))), 160, false, &host);
    host.resize(300, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QWidget* strip = tile->action_strip();
    EXPECT_FALSE(strip->isVisible());

    // Hovering never shows it; a left click does not either.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tile, &enter);
    widgets_test::press(tile->thumb(), QPointF(10, 10));
    widgets_test::release(tile->thumb(), QPointF(10, 10));
    EXPECT_FALSE(strip->isVisible());

    // A right-click on the thumbnail or on the name reaches the tile.
    for (QWidget* target : {static_cast<QWidget*>(tile->thumb()), static_cast<QWidget*>(tile->name_label())}) {
        // (5, 5) lies inside both the thumbnail and the name label, so each click lands on its
        // target.
        QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(strip->isVisible());
        const QRect thumb = tile->thumb()->geometry();
        EXPECT_EQ(strip->geometry().left(), thumb.left());
        EXPECT_EQ(strip->width(), thumb.width());
        // The strip sits inside the thumbnail, its bottom 4 px above the thumbnail's, as wide as
        // it and no taller.
        EXPECT_EQ(strip->geometry().bottom(), thumb.bottom() - 4);
        EXPECT_EQ(strip->height(), std::min(thumb.height(), strip->sizeHint().height()));
        // Leave hides the strip, so the next target starts from hidden.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        EXPECT_FALSE(strip->isVisible());
    }
}

TEST(BoardTile, EachStripButtonHidesTheStripThenReportsTheEntry) {
    const board::Clip clip = clip_of(cache_gif(QStringLiteral("acts.gif")));
    QWidget host;
    auto* tile = new board::ClipTile(clip, 160, false, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy copy(tile, &board::ClipTile::copy_again);
    QSignalSpy save(tile, &board::ClipTile::save_as);
    QSignalSpy drop(tile, &board::ClipTile::remove);
    // Button index, the spy that must see its signal and the tooltip key, in strip order.
    const struct {
        int button;
        QSignalSpy* spy;
        const char* tip;
    } rows[] = {{0, &copy, "tile.recopy"}, {1, &save, "tile.save"}, {2, &drop, "tile.drop"}};
    // Whether the strip was already hidden when each signal went out.
    QList<bool> hidden_at_emit;
    // Runs alongside the spies and records, for each signal, whether the strip was already hidden
    // when it went out.
    const auto probe = [&] { hidden_at_emit << !tile->action_strip()->isVisible(); };
    QObject::connect(tile, &board::ClipTile::copy_again, probe);
    QObject::connect(tile, &board::ClipTile::save_as, probe);
    QObject::connect(tile, &board::ClipTile::remove, probe);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tip);
        EXPECT_EQ(tile->button(r.button)->toolTip(), t(r.tip));
        // The previous click hid the strip, so it is opened again before each button.
        QTest::mouseClick(tile->thumb(), Qt::RightButton);
        ASSERT_TRUE(tile->action_strip()->isVisible());
        hidden_at_emit.clear();
        tile->button(r.button)->click();
        // Exactly one entry: one signal per click, sent after the strip was hidden.
        EXPECT_EQ(hidden_at_emit, QList<bool>{true});
        ASSERT_EQ(r.spy->size(), 1);
        // The signal carries the tile's Clip as its first argument.
        EXPECT_EQ(r.spy->at(0).at(0).value<board::Clip>().path, clip.path);
    }
    // No button also triggered another button's signal.
    EXPECT_EQ(copy.size() + save.size() + drop.size(), 3);
}

// ---- Animation -----------------------------------------------------------------------------

TEST(BoardAnimation, OffFreezesEveryTileOnItsFirstFrameAndTheToggleFollows) {
    // The panel takes the choice from the settings when it is built, so it is set before Shown
    // constructs it.
    settings::set("board_animate", true);
    Shown s(600, clips_named({"a.gif", "b.gif"}));
    ASSERT_TRUE(s.panel.animated());
    // Let every tile run past its first frame.
    for (board::ClipTile* tile : s.panel.tiles()) {
        ASSERT_NE(tile->movie(), nullptr);
        EXPECT_EQ(tile->movie()->state(), QMovie::Running);
        // Waits until each movie has left frame 0, so the freeze below is seen to rewind it.
        QTRY_VERIFY(tile->movie()->currentFrameNumber() > 0);
    }
    EXPECT_TRUE(s.panel.play_toggle()->isChecked());
    EXPECT_EQ(s.panel.play_toggle()->toolTip(), t("board.pause"));

    // The toggle writes the choice to the settings as well as stopping the tiles.
    s.panel.play_toggle()->click();  // the user freezes them
    EXPECT_FALSE(s.panel.animated());
    EXPECT_FALSE(settings::get_bool("board_animate", true));
    EXPECT_EQ(s.panel.play_toggle()->toolTip(), t("board.resume"));
    for (board::ClipTile* tile : s.panel.tiles()) {
        EXPECT_NE(tile->movie()->state(), QMovie::Running);
        // Frozen on the first frame, not wherever each movie had reached.
        EXPECT_EQ(tile->movie()->currentFrameNumber(), 0);
    }
    // New tiles start frozen too.
    s.panel.refill(clips_named({"c.gif"}));
    EXPECT_NE(s.panel.tiles()[0]->movie()->state(), QMovie::Running);
}

TEST(BoardAnimation, HidingStopsAndShowingRestoresTheChoice) {
    for (bool animate : {true, false}) {
        SCOPED_TRACE(animate);
        settings::set("board_animate", animate);
        Shown s(600, clips_named({"a.gif"}));
        board::ClipTile* tile = s.panel.tiles()[0];
        // Hiding stops the movies whatever the choice; showing restarts them only when animation
        // is on.
        s.panel.hide();
        EXPECT_NE(tile->movie()->state(), QMovie::Running);
        s.panel.show();
        EXPECT_EQ(tile->movie()->state() == QMovie::Running, animate);
    }
}

// A second run of this program, started by the test below: its panel must
// take the animate choice from the settings file alone.
TEST(BoardAnimation, DISABLED_ChildReadsTheChoice) {
    // Set only by the parent test; run on its own this has nothing to compare, which is why it is
    // disabled.
    const QByteArray want = qgetenv("MORVANE_BOARD_EXPECT");
    ASSERT_FALSE(want.isEmpty());
    board::ClipboardPanel panel;
    // "1" means animation on; any other value is read as off.
    EXPECT_EQ(panel.animated(), want == "1");
    EXPECT_EQ(panel.play_toggle()->isChecked(), want == "1");
}

TEST(BoardAnimation, TheChoiceSurvivesARestartThroughTheSettingsFile) {
    // The values alternate, so each child run must see a choice that differs from the one stored
    // before it.
    for (bool animate : {true, false, true}) {
        SCOPED_TRACE(animate);
        {
            // The panel writes the choice and is destroyed at the end of the block, before the
            // child starts.
            board::ClipboardPanel panel;
            panel.set_animated(animate);
        }
        // Runs this same program with only the disabled child test, a 120 s limit, and the
        // parent's home folder, so main points the child at the same settings file.
        const fixtures::Run r = fixtures::run(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=BoardAnimation.DISABLED_ChildReadsTheChoice")},
            120000, {},
            {QStringLiteral("MORVANE_BOARD_HOME=") + QDir::homePath(),
             QStringLiteral("MORVANE_BOARD_EXPECT=") + (animate ? QStringLiteral("1") : QStringLiteral("0"))});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        // Checks that one test actually ran and passed; a filter that matched nothing would still
        // exit with 0.
        EXPECT_TRUE(r.out.contains("[  PASSED  ] 1 test")) << r.out.toStdString();
    }
}

// ---- Drag-out ------------------------------------------------------------------------------

TEST(BoardDrag, DataCarriesTheFileUrlAndTheMarker) {
    // A space and a non-ASCII letter in the name check that the file URL survives encoding both
    // ways.
    const QString path = cache_gif(QStringLiteral("drag me ü.gif"));
    std::unique_ptr<QMimeData> data(board::drag_data(path));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_EQ(data->data(QString::fromLatin1(board::BOARD_DRAG)), QByteArray("1"));
    EXPECT_EQ(QString::fromLatin1(board::BOARD_DRAG), QStringLiteral("application/x-morvane-board-clip"));
    // The preview refuses it; the timeline takes the GIF as a clip; a file
    // manager reads the plain URL list.
    EXPECT_TRUE(ui::VideoView::drop_path(data.get()).isEmpty());
    EXPECT_EQ(ui::Timeline::drop_path(data.get()), path);
    // text/uri-list holds the encoded URL; trimming drops the line ending around it.
    EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/uri-list")).trimmed()),
              QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
}

TEST(BoardDrag, AMoveBeyondTheStartDistanceStartsOneDrag) {
    // The platform's drag threshold, in pixels.
    const int d = QApplication::startDragDistance();
    struct Case {
        const char* what;
        bool press;
        QPoint move;  // from the press at (20, 20)
        bool file_gone;
        bool drags;
    };
    // "at the distance" moves d/2 across and d - d/2 down: x plus y equals d while the
    // straight-line length is about 0.71 d, so the drag starts because the distance is measured as
    // x plus y and not as a straight line.
    const Case cases[] = {
        {"no press", false, {d + 10, 0}, false, false},
        {"below the distance", true, {d - 1, 0}, false, false},
        {"at the distance", true, {d / 2, d - d / 2}, false, true},
        {"far", true, {30, 12}, false, true},
        {"file gone", true, {30, 12}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = cache_gif(QStringLiteral("drag.gif"));
        QWidget host;
        auto* tile = new board::ClipTile(clip_of(path), 160, false, &host);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        board::DragThumb* thumb = tile->thumb();
        int drags = 0;
        QList<QUrl> urls;
        QByteArray marker;
        QPoint hot;
        QSize image;
        Qt::DropActions offered;
        // Replaces the real drag loop: it counts drags and records what would be offered,
        // returning CopyAction as if the drop succeeded.
        thumb->run_drag = [&](QDrag& drag, Qt::DropActions actions) {
            ++drags;
            offered = actions;
            urls = drag.mimeData()->urls();
            marker = drag.mimeData()->data(QString::fromLatin1(board::BOARD_DRAG));
            hot = drag.hotSpot();
            image = drag.pixmap().size();
            // The closed hand shows while the drag runs.
            EXPECT_EQ(thumb->cursor().shape(), Qt::ClosedHandCursor);
            return Qt::CopyAction;
        };
        // The file goes after the tile was built, so the tile still exists but must start no drag.
        if (c.file_gone) QFile::remove(path);
        const QPoint at(20, 20);
        if (c.press) widgets_test::press(thumb, at);
        widgets_test::drag_to(thumb, at + c.move);
        EXPECT_EQ(drags, c.drags ? 1 : 0);
        // Whether or not a drag ran, the cursor is back to the open hand.
        EXPECT_EQ(thumb->cursor().shape(), Qt::OpenHandCursor);
        if (!c.drags) continue;
        // A further move after the drag finds the press used up and starts no second one.
        widgets_test::drag_to(thumb, at + c.move + QPoint(30, 30));  // the press is spent
        EXPECT_EQ(drags, 1);
        EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        EXPECT_EQ(marker, QByteArray("1"));
        EXPECT_EQ(image, thumb->size());
        // The drag image is the thumbnail's size, held at its centre.
        EXPECT_EQ(hot, QPoint(thumb->width() / 2, thumb->height() / 2));
        EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
    }
}

TEST(BoardDrag, AReleaseForgetsThePress) {
    QWidget host;
    auto* tile = new board::ClipTile(clip_of(cache_gif(QStringLiteral("rel.gif"))), 160, false, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    int drags = 0;
    tile->thumb()->run_drag = [&](QDrag&, Qt::DropActions) {
        ++drags;
        return Qt::IgnoreAction;
    };
    widgets_test::press(tile->thumb(), QPointF(20, 20));
    widgets_test::release(tile->thumb(), QPointF(20, 20));
    // The move comes after the release, so no press is left to start a drag.
    widgets_test::drag_to(tile->thumb(), QPointF(60, 40));
    EXPECT_EQ(drags, 0);
}

// ---- The window's side ---------------------------------------------------------------------

namespace {

class BoardWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Clears any file left on the clipboard by an earlier test, which the clipboard and
        // eviction cases would otherwise see.
        clipboard::clear();
    }
    ui::BoardFlow& flow() { return w->board(); }
    board::ClipboardPanel& panel() { return *flow().panel(); }
    QString toast() { return w->overlays().toast_label()->text(); }
    // Names in the board's list order, oldest first.
    QStringList recorded() {
        QStringList names;
        for (const board::Clip& c : flow().clips()) names << c.name;
        return names;
    }
    // Records GIFs of the cache folder named `names`, in that order.
    QStringList record(const QStringList& names) {
        QStringList paths;
        for (const QString& n : names) {
            paths << cache_gif(n);
            // Each copy is recorded in turn, so the last name is the newest entry.
            flow().add_clip(paths.back(), QStringLiteral("120p · 10 fps · 1,0 s"));
        }
        return paths;
    }
};

}  // namespace

TEST_F(BoardWindow, ThePanelIsTheBoardLayerAndStartsHiddenAndEmpty) {
    EXPECT_EQ(w->board_panel(), flow().panel());
    EXPECT_EQ(w->board_panel()->objectName(), QStringLiteral("BoardPanel"));
    EXPECT_FALSE(w->board_panel()->isVisible());
    EXPECT_TRUE(panel().tiles().empty());
    EXPECT_TRUE(flow().clips().empty());
}

TEST_F(BoardWindow, RecordingKeepsCacheFilesOnceEachNewestLast) {
    const QStringList paths = record({"a.gif", "b.gif", "c.gif"});
    EXPECT_EQ(recorded(), (QStringList{"a.gif", "b.gif", "c.gif"}));
    const board::Clip& first = flow().clips().front();
    EXPECT_EQ(first.path, paths[0]);
    EXPECT_EQ(first.size, QFileInfo(paths[0]).size());
    EXPECT_EQ(first.spec, QStringLiteral("120p · 10 fps · 1,0 s"));

    // The same file again moves to the end, once.
    flow().add_clip(paths[0], QStringLiteral("new spec"));
    EXPECT_EQ(recorded(), (QStringList{"b.gif", "c.gif", "a.gif"}));
    EXPECT_EQ(flow().clips().back().spec, QStringLiteral("new spec"));

    // Refused: a missing file, and a file outside the cache folder (eviction
    // would delete it).
    flow().add_clip(QDir(cache_dir()).filePath(QStringLiteral("missing.gif")), QString());
    const QString outside = QDir(fixtures::fake_home()).filePath(QStringLiteral("mine.gif"));
    QFile::copy(source_gif(), outside);
    flow().add_clip(outside, QString());
    // Neither refused file was added, and the file outside the cache folder is left in place.
    EXPECT_EQ(recorded().size(), 3);
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(BoardWindow, BeyondTwentyFiveTheOldestGoExceptTheClipboardFile) {
    struct Case {
        const char* what;
        int clipboard_entry;  // index of the entry that is the clipboard file, -1 none
    };
    const Case cases[] = {{"plain", -1}, {"oldest on the clipboard", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // clear_all empties the board so the second case starts with no entries.
        emit panel().clear_all();
        QStringList names;
        // Exactly MAX_ITEMS entries, e0 to e24.
        for (int i = 0; i < board::MAX_ITEMS; ++i) names << QStringLiteral("e%1.gif").arg(i);
        const QStringList paths = record(names);
        // copy_again puts that entry's file on the clipboard.
        if (c.clipboard_entry >= 0) emit panel().copy_again(flow().clips()[c.clipboard_entry]);
        // Worked example: 27 recorded, so the two oldest entries leave the list and e2 is the
        // front; e0's file survives only when it is on the clipboard, e1's never does.
        const QStringList more = record({"e25.gif", "e26.gif"});
        ASSERT_EQ(flow().clips().size(), static_cast<std::size_t>(board::MAX_ITEMS));
        EXPECT_EQ(flow().clips().front().name, QStringLiteral("e2.gif"));
        EXPECT_EQ(flow().clips().back().name, QStringLiteral("e26.gif"));
        EXPECT_EQ(QFileInfo::exists(paths[0]), c.clipboard_entry == 0);
        EXPECT_FALSE(QFileInfo::exists(paths[1]));
        EXPECT_TRUE(QFileInfo::exists(paths[2]));
    }
}

TEST_F(BoardWindow, OpeningTheBoardFillsItShowsItAndSwitchesTheToggle) {
    record({"a.gif", "b.gif"});
    EXPECT_TRUE(panel().tiles().empty());  // hidden: not refilled yet
    // Asking for the board shows the panel and fills it from the recorded list.
    emit w->exports().boardAsked();
    QCoreApplication::processEvents();
    EXPECT_TRUE(chrome().board_toggle->isChecked());
    EXPECT_FALSE(w->board_panel()->isHidden());
    EXPECT_EQ(tile_names(panel()), (QStringList{"b.gif", "a.gif"}));

    // While it is shown, every new entry reaches it.
    record({"c.gif"});
    EXPECT_EQ(tile_names(panel()), (QStringList{"c.gif", "b.gif", "a.gif"}));

    // Closed with the toggle and opened again with it: filled from the list.
    chrome().board_toggle->setChecked(false);
    record({"d.gif"});
    chrome().board_toggle->setChecked(true);
    EXPECT_EQ(tile_names(panel()).first(), QStringLiteral("d.gif"));
}

TEST_F(BoardWindow, CopyAgainPutsTheFileOnTheClipboard) {
    const QStringList paths = record({"a.gif", "b.gif"});
    emit w->exports().boardAsked();
    // Through the tile's own button, as the user does.
    board::ClipTile* tile_a = panel().tiles()[1];
    ASSERT_EQ(tile_a->clip().name, QStringLiteral("a.gif"));
    // Button 0 is the copy-again button, as the strip test shows by its tooltip.
    tile_a->button(0)->click();
    EXPECT_EQ(clipboard::current_file(), paths[0]);
    EXPECT_EQ(w->session().clip_file, paths[0]);
    EXPECT_EQ(toast(), t("dyn.recopied", {{"name", QStringLiteral("a.gif")}}));
}

TEST_F(BoardWindow, CopyAgainOfAVanishedFileShowsTheBridgeErrorAndKeepsTheClipboardFile) {
    const QStringList paths = record({"a.gif", "b.gif"});
    emit panel().copy_again(flow().clips()[1]);
    ASSERT_EQ(w->session().clip_file, paths[1]);
    QFile::remove(paths[0]);
    AlertRecorder alerts;
    // The vanished file gives one alert with the not-found text, and b.gif stays on the clipboard
    // and in the session.
    emit panel().copy_again(flow().clips()[0]);
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(alerts.texts[0], t("dyn.copy_failed", {{"err", clipboard::error_text(clipboard::ERR_NOT_FOUND)}}));
    EXPECT_EQ(w->session().clip_file, paths[1]);
    EXPECT_EQ(clipboard::current_file(), paths[1]);
}

TEST_F(BoardWindow, RemovingTheClipboardsFileEmptiesTheClipboardAndNoOtherDoes) {
    struct Case {
        const char* what;
        int copied;   // entry put on the clipboard
        int removed;  // entry removed
        bool clipboard_emptied;
    };
    const Case cases[] = {{"another entry", 1, 0, false}, {"the clipboard's entry", 1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emit panel().clear_all();
        const QStringList paths = record({"a.gif", "b.gif", "c.gif"});
        emit w->exports().boardAsked();
        emit panel().copy_again(flow().clips()[c.copied]);
        ASSERT_EQ(clipboard::current_file(), paths[c.copied]);
        // Copied, since the removal deletes the entry this reference would point at.
        const board::Clip gone = flow().clips()[c.removed];
        // Through the panel's signal, as the tile's trash button sends it.
        emit panel().remove(gone);
        EXPECT_FALSE(QFileInfo::exists(gone.path));
        EXPECT_EQ(recorded().size(), 2);
        EXPECT_FALSE(recorded().contains(gone.name));
        EXPECT_FALSE(tile_names(panel()).contains(gone.name));
        EXPECT_EQ(clipboard::current_file().isEmpty(), c.clipboard_emptied);
        EXPECT_EQ(w->session().clip_file.isEmpty(), c.clipboard_emptied);
        // The copied entry's file remains unless it was the one removed.
        EXPECT_TRUE(QFileInfo::exists(paths[c.copied]) != c.clipboard_emptied);
    }
}

TEST_F(BoardWindow, ClearAllDeletesEveryFileShowsTheEmptyTextAndSaysSo) {
    struct Case {
        const char* what;
        bool on_clipboard;  // the newest entry is on the clipboard
    };
    for (const Case& c : {Case{"clipboard elsewhere", false}, Case{"an entry on the clipboard", true}}) {
        SCOPED_TRACE(c.what);
        // A GIF outside the board's cache, put on the clipboard first so the first case can check
        // it is left alone.
        const QString other = QDir(fixtures::fake_home()).filePath(QStringLiteral("other.gif"));
        QFile::copy(source_gif(), other);
        clipboard::copy_gif(other);
        const QStringList paths = record({"a.gif", "b.gif", "c.gif"});
        // The newest entry goes on the clipboard in place of the outside file.
        if (c.on_clipboard) emit panel().copy_again(flow().clips().back());
        emit w->exports().boardAsked();
        ASSERT_EQ(panel().tiles().size(), 3u);
        panel().clear_button()->click();
        for (const QString& p : paths) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        EXPECT_TRUE(flow().clips().empty());
        EXPECT_TRUE(panel().tiles().empty());
        EXPECT_TRUE(panel().empty_label()->isVisible());
        EXPECT_EQ(toast(), t("msg.board_cleared"));
        // Only a board file on the clipboard is taken off it.
        EXPECT_EQ(clipboard::current_file(), c.on_clipboard ? QString() : other);
    }
}

TEST_F(BoardWindow, SaveAsCopiesToThePathAsTypedAndRemembersTheFolder) {
    const QStringList paths = record({"a.gif"});
    const QString folder = QDir(fixtures::fake_home()).filePath(QStringLiteral("saves"));
    QDir().mkpath(folder);
    QStringList starts;
    QString answer;
    // Replaces the save dialog: it records the start path offered and returns the case's answer,
    // empty meaning dismissed.
    flow().ask_save_path = [&](QWidget*, const QString& start) {
        starts << start;
        return answer;
    };
    AlertRecorder alerts;
    struct Case {
        const char* what;
        QString typed;  // empty: dismissed
        bool written;
    };
    const Case cases[] = {
        {"dismissed", QString(), false},
        {"no extension kept as typed", QDir(folder).filePath(QStringLiteral("mine")), true},
        {"over an existing file", QDir(folder).filePath(QStringLiteral("mine")), true},
        {"upper-case extension", QDir(folder).filePath(QStringLiteral("Clip.GIF")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.typed;
        // Cleared so a dismissed save shows no toast of its own.
        w->overlays().toast_label()->clear();
        emit panel().save_as(flow().clips()[0]);
        EXPECT_TRUE(alerts.texts.isEmpty());
        if (!c.written) {
            EXPECT_TRUE(toast().isEmpty());
            continue;
        }
        QFile out(c.typed), in(paths[0]);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), in.readAll());
        // The typed name is used as given; no .gif is added to it.
        EXPECT_FALSE(QFileInfo::exists(c.typed + QStringLiteral(".gif")));
        EXPECT_EQ(toast(), t("dyn.saved", {{"name", QFileInfo(c.typed).fileName()}}));
        EXPECT_EQ(QDir(settings::out_dir()).absolutePath(), QDir(folder).absolutePath());
        // No .part file is left in the folder after the write.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".part")), QStringList());
    }
    // The dialog starts at a free name in the save folder.
    ASSERT_GE(starts.size(), 2);
    // The first dialog opens on a.gif, which is still free in the folder at that point.
    EXPECT_EQ(QFileInfo(starts[0]).fileName(), QStringLiteral("a.gif"));
}

TEST_F(BoardWindow, SaveAsFailureShowsTheSystemTextAndWritesNothing) {
    record({"a.gif"});
    const QString out_before = settings::out_dir();
    // A path whose parent folders do not exist, so the write must fail.
    const QString nowhere = QDir(fixtures::fake_home()).filePath(QStringLiteral("no/such/folder/x.gif"));
    flow().ask_save_path = [&](QWidget*, const QString&) { return nowhere; };
    AlertRecorder alerts;
    w->overlays().toast_label()->clear();
    emit panel().save_as(flow().clips()[0]);
    ASSERT_EQ(alerts.texts.size(), 1);
    // The message formatted with an empty error gives the prefix that the system's text follows.
    const QString prefix = t("dyn.write_failed", {{"err", QString()}});
    EXPECT_TRUE(alerts.texts[0].startsWith(prefix)) << alerts.texts[0].toStdString();
    EXPECT_GT(alerts.texts[0].size(), prefix.size());  // the system's text follows
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_TRUE(toast().isEmpty());
    // A failed save leaves the remembered folder unchanged.
    EXPECT_EQ(settings::out_dir(), out_before);
}

TEST_F(BoardWindow, BoardKeepsTheCopiedGifOnThePanelReadyToDragOut) {
    // A real clip is opened so show_board has something to render and copy; the wait allows up to
    // 180 s.
    open_clip(*w, fixtures::h264_short_640());
    AlertRecorder alerts;
    w->exports().show_board();
    ASSERT_TRUE(fixtures::wait_until([&] { return !panel().tiles().empty(); }, 180000));
    EXPECT_TRUE(alerts.texts.isEmpty()) << alerts.texts.join('|').toStdString();
    EXPECT_TRUE(chrome().board_toggle->isChecked());
    ASSERT_EQ(flow().clips().size(), 1u);
    const board::Clip& clip = flow().clips().front();
    EXPECT_TRUE(clip.name.endsWith(QStringLiteral(".gif")));
    // The recorded file has its own name rather than preview.gif.
    EXPECT_NE(clip.name, QStringLiteral("preview.gif"));
    EXPECT_EQ(clip.size, QFileInfo(clip.path).size());
    EXPECT_EQ(clipboard::current_file(), clip.path);
    EXPECT_EQ(w->session().clip_file, clip.path);

    board::ClipTile* tile = panel().tiles().front();
    EXPECT_EQ(tile->clip().path, clip.path);
    EXPECT_FALSE(tile->movie()->frameRect().isEmpty());  // the GIF decodes
    QList<QUrl> urls;
    // Captures the URLs the drag would carry instead of running a real drag.
    tile->thumb()->run_drag = [&](QDrag& drag, Qt::DropActions) {
        urls = drag.mimeData()->urls();
        return Qt::CopyAction;
    };
    widgets_test::press(tile->thumb(), QPointF(10, 10));
    widgets_test::drag_to(tile->thumb(), QPointF(60, 30));
    EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(clip.path)});
}

// The test program: a widget application like every window test; a child run
// of the restart test keeps its parent's home folder.
int main(int argc, char** argv) {
    // The offscreen platform is used only when none was chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray home = qgetenv("MORVANE_BOARD_HOME");
    // A normal run gets a fake home; a child run drops the XDG folder variables and takes the
    // parent's HOME, so its folders follow that home and it reads the parent's settings.
    if (home.isEmpty()) {
        fixtures::fake_home();
    } else {
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) qunsetenv(v);
        qputenv("HOME", home);
    }
    QApplication app(argc, argv);
    // The same style sheet the tests measure widgets under, with the combo arrow added.
    app.setStyleSheet(morvane::look::QSS() + morvane::look::_combo_arrow_qss());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

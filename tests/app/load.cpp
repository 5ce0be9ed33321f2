// Opening a clip in the real window: the picture after a seek is the exact
// frame, a bad file gets a dialog that says what is wrong with it and leaves
// the open clip exactly as it was, the reading runs off the GUI thread, the
// open dialog, and a relaunch's clip and range.
#include "clip_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "fixtures/bad_files.h"
#include "settings/failure_text.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/adjust_column.h"
#include "ui/app/board_flow.h"
#include "ui/app/load.h"
#include "ui/app/overlays.h"
#include "ui/app/settings_column.h"
#include "ui/app/startup.h"
#include "ui/app/trim_history.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/value_controls.h"

using namespace app_test;
using morvane::i18n::t;
namespace i18n = morvane::i18n;

namespace {

struct ExactCase {
    const char* name;
    QString (*clip)();
    std::vector<int> frames;  // seeks in this order
};

QString bframes() { return coded_clip(120); }
QString long_gop() {
    return fixtures::frame_code(
        QStringLiteral("code_gop100.mp4"), 150,
        {QStringLiteral("-g"), QStringLiteral("100"), QStringLiteral("-keyint_min"), QStringLiteral("100")});
}
QString late_mp4() {
    return fixtures::frame_code(QStringLiteral("code_late60.mp4"), 60,
                                {QStringLiteral("-output_ts_offset"), QStringLiteral("10")});
}
QString late_mkv() {
    return fixtures::frame_code(
        QStringLiteral("code_late60.mkv"), 60,
        {QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-output_ts_offset"), QStringLiteral("7.3")});
}
QString real_h264() { return fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")); }
QString real_hevc_late() { return fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")); }

class ExactFrame : public ClipTest, public ::testing::WithParamInterface<ExactCase> {};

}  // namespace

// After load and seek(n) the view holds frame n as the ffmpeg command decodes
// it on its own: the independently decoded frame nearest to the picture is n.
TEST_P(ExactFrame, SeekShowsTheFrameAsDecodedIndependently) {
    const ExactCase& c = GetParam();
    const QString path = c.clip();
    ASSERT_TRUE(open(path)) << path.toStdString();
    const QImage first = view_image();
    ASSERT_FALSE(first.isNull());
    const std::vector<QByteArray> ref =
        fixtures::decode_frames(path, QStringLiteral("rgb24"), first.width(), first.height());
    ASSERT_EQ(static_cast<int>(ref.size()), s().total) << "frame table and the independent decode disagree";
    for (int n : c.frames) {
        ASSERT_TRUE(seek_and_wait(n)) << "no picture for frame " << n;
        const QByteArray got = rgb_bytes(view_image());
        int best = -1;
        double best_diff = 1e18;
        for (int i = 0; i < static_cast<int>(ref.size()); ++i) {
            const double d = fixtures::mean_abs_diff(got, ref[i]);
            if (d < best_diff) best_diff = d, best = i;
        }
        EXPECT_EQ(best, n) << "seek to " << n;
        EXPECT_LT(best_diff, 3.0) << "seek to " << n;
        EXPECT_EQ(s().current_frame, n);
        EXPECT_EQ(w->timeline()->pos(), n);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ExactFrame,
                         ::testing::Values(ExactCase{"bframes", &bframes, {37, 0, 119, 12, 11, 60, 61}},
                                           ExactCase{"long_gop", &long_gop, {99, 149, 100, 1, 98}},
                                           ExactCase{"late_mp4", &late_mp4, {0, 59, 30, 29}},
                                           ExactCase{"late_mkv", &late_mkv, {0, 59, 31}},
                                           ExactCase{"real_h264", &real_h264, {29, 0, 14, 15}},
                                           ExactCase{"real_hevc_late", &real_hevc_late, {0, 20, 10}}),
                         [](const ::testing::TestParamInfo<ExactCase>& i) { return std::string(i.param.name); });

// ---- What load sets up --------------------------------------------------------------------------

TEST_F(ClipTest, LoadSetsTheClipUpAtFrameZeroAtItsTrueRate) {
    // A Matroska file states its time base's rate; the clip's frames are 1/25 s apart.
    const QString path = late_mkv();
    w->chrome().zoom_slider->setValue(40);
    ASSERT_TRUE(open(path));
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(code_of(view_image()), 0);
    EXPECT_DOUBLE_EQ(pb()._fps(), 25.0);
    EXPECT_DOUBLE_EQ(w->timeline()->fps(), 25.0);
    EXPECT_EQ(s().total, 60);
    EXPECT_EQ(s().in_f, 0);
    EXPECT_EQ(s().out_f, 59);
    EXPECT_EQ(w->timeline()->in_f(), 0);
    EXPECT_EQ(w->timeline()->out_f(), 59);
    const QChar mark = morvane::decimal_mark();
    EXPECT_EQ(w->chrome().timecode->text(), morvane::ui::clock_text(0, 25, mark));
    EXPECT_EQ(w->chrome().timecode_total->text(), QStringLiteral("/ 0:02.36").replace(QLatin1Char('.'), mark));
    EXPECT_EQ(w->chrome().clip_meta->text(), s().info->spec_line());
    EXPECT_EQ(w->windowFilePath(), path);
    EXPECT_EQ(s().clip_name.value_or(QString()), QStringLiteral("code_late60.mkv"));
    EXPECT_EQ(w->chrome().zoom_slider->value(), 0);
    EXPECT_FALSE(w->chrome().status_chip->isVisible());
}

TEST_F(ClipTest, SpeedAndReverseCarryOverToTheNextClip) {
    ASSERT_TRUE(open(bframes()));
    pick_speed(1.5);
    w->chrome().btn_reverse->setChecked(true);
    ASSERT_TRUE(open(long_gop()));
    EXPECT_DOUBLE_EQ(s().st.speed, 1.5);
    EXPECT_TRUE(s().st.reverse);
    EXPECT_EQ(w->chrome().speed_btn->text(), QStringLiteral("150%"));
}

// ---- Files that cannot be opened ----------------------------------------------------------------

namespace {

// Everything of the open clip a failed open must leave as it was.
struct Kept {
    QString path, window_path, clip_name, meta, chip_text;
    int total = 0, current = 0, in = 0, out = 0, picture = -1;
    morvane::render::Grade grade;
    QString st;  // the export settings, written out
    QString preset_key;
    std::vector<QString> board;
    bool copy_enabled = false, chip_shown = false;
    const void* engine = nullptr;

    friend bool operator==(const Kept&, const Kept&) = default;
};

std::ostream& operator<<(std::ostream& o, const Kept& k) {
    return o << k.path.toStdString() << " frames " << k.total << " at " << k.current << " IN " << k.in << " OUT "
             << k.out << " picture " << k.picture << " exposure " << k.grade.exposure << " board " << k.board.size()
             << " settings " << k.st.toStdString() << " copy " << k.copy_enabled << " chip "
             << k.chip_text.toStdString() << " meta " << k.meta.toStdString();
}

}  // namespace

class BadOpen : public ClipTest, public ::testing::WithParamInterface<fixtures::BadFile> {
protected:
    Kept kept() {
        Kept k;
        k.path = s().info ? s().info->path : QString();
        k.window_path = w->windowFilePath();
        k.clip_name = w->chrome().clip_name->text();
        k.meta = w->chrome().clip_meta->text();
        k.chip_text = w->chrome().status_text->text();
        k.chip_shown = w->chrome().status_chip->isVisibleTo(w.get());
        k.total = s().total;
        k.current = s().current_frame;
        k.in = w->timeline()->in_f();
        k.out = w->timeline()->out_f();
        k.picture = code_of(view_image());
        k.grade = s().grade;
        const morvane::render::Settings& st = s().st;
        k.st = QStringLiteral("%1 fps %2x%3 q%4 speed %5 rev %6 loop %7 bounce %8 best %9")
                   .arg(st.fps)
                   .arg(st.width)
                   .arg(st.height)
                   .arg(st.quality)
                   .arg(st.speed)
                   .arg(st.reverse)
                   .arg(st.loop)
                   .arg(st.bounce)
                   .arg(st.best);
        k.preset_key = s().preset_key;
        for (const auto& c : w->board().clips()) k.board.push_back(c.path);
        k.copy_enabled = w->settings_column().btn_copy->isEnabled();
        k.engine = pb().engine();
        return k;
    }
};

// A bad file opened over a clip: the dialog names the file and says what is
// wrong with it (its own sentence for each kind of fault), the chip goes back
// to what it said, and the clip, its range, its adjustments, the export
// settings and the board are exactly as they were, and the clip plays on.
TEST_P(BadOpen, SaysWhatIsWrongAndKeepsTheOpenClip) {
    const fixtures::BadFile& bad = GetParam();
    ASSERT_TRUE(open(bframes()));
    ASSERT_TRUE(seek_and_wait(30));
    w->history().mark_in();
    ASSERT_TRUE(seek_and_wait(70));
    w->history().mark_out();
    ASSERT_TRUE(seek_and_wait(50));
    w->adjust_column().rows.at(QStringLiteral("exposure"))->slider->setValue(25);
    const QString gif = QDir(morvane::settings::folders().CACHE_DIR).filePath(QStringLiteral("kept.gif"));
    QDir().mkpath(morvane::settings::folders().CACHE_DIR);
    fixtures::write_file(gif, QByteArray("GIF89a"));
    w->board().add_clip(gif, QStringLiteral("spec"));
    ASSERT_TRUE(fixtures::wait_until([&] { return w->settings_column().btn_copy->isEnabled(); }, 10000));
    const Kept before = kept();
    ASSERT_EQ(before.grade.exposure, 25);
    ASSERT_EQ(before.board.size(), 1u);

    QTemporaryDir dir;
    const QString path = bad.make(dir.path());
    ASSERT_FALSE(path.isEmpty());
    emit w->video_view()->fileDropped(path);
    ASSERT_TRUE(fixtures::wait_until([&] { return !alerts.texts.isEmpty() && !w->reading(); }, 60000));
    ASSERT_EQ(alerts.texts.size(), 1);
    const QString text = alerts.texts[0];
    const QString named =
        bad.problem == morvane::OpenProblem::Missing ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
    EXPECT_TRUE(text.startsWith(QStringLiteral("**") + named + QStringLiteral("**\n\n") +
                                i18n::open_headline(morvane::OpenError(bad.problem, QString()))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("No such file or directory")) &&
                 bad.problem != morvane::OpenProblem::Missing)
        << text.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(kept(), before);

    // The kept clip plays on from where it was.
    shown.clear();
    pb().step(1);
    ASSERT_TRUE(fixtures::wait_until([&] { return !shown.empty(); }));
    EXPECT_EQ(code_of(view_image()), 51);
}

INSTANTIATE_TEST_SUITE_P(Files, BadOpen, ::testing::ValuesIn(fixtures::BAD_FILES()),
                         [](const ::testing::TestParamInfo<fixtures::BadFile>& i) {
                             return std::string(i.param.name);
                         });

// With no clip open, the chip that said "Reading the file…" says "Ready".
TEST_F(ClipTest, BadFileWithNoClipOpenLeavesTheChipReady) {
    QTemporaryDir dir;
    w->load(fixtures::bad::png(dir.path()));
    ASSERT_TRUE(fixtures::wait_until([&] { return !alerts.texts.isEmpty() && !w->reading(); }, 60000));
    EXPECT_EQ(w->chrome().status_text->text(), t("bar.ready"));
    EXPECT_EQ(w->chrome().status_chip->property("tone").toString(), QStringLiteral("ok"));
    EXPECT_FALSE(s().open());
}

// Every problem has its own sentence, in both languages.
TEST(OpenHeadline, EachProblemItsOwnSentence) {
    QSet<QString> seen;
    for (const fixtures::BadFile& b : fixtures::BAD_FILES())
        seen << i18n::open_headline(morvane::OpenError(b.problem, {}));
    seen << i18n::open_headline(morvane::OpenError(morvane::OpenProblem::NoPermission, {}))
         << i18n::open_headline(morvane::OpenError(morvane::OpenProblem::NoDecoder, {}, QStringLiteral("cfhd")));
    EXPECT_EQ(seen.size(), 10);
    for (const QString& h : seen) EXPECT_FALSE(h.isEmpty());
    for (const char* key : {"open.missing", "open.no_permission", "open.not_a_file", "open.empty", "open.not_media",
                            "open.no_video", "open.still", "open.encrypted", "open.no_decoder", "open.undecodable"})
        EXPECT_NE(i18n::t_in("en", key), i18n::t_in("vi", key)) << key;
}

// ---- Reading off the GUI thread -----------------------------------------------------------------

// A file of many stretches of zeros between stretches of video is slow to
// read; meanwhile the chip says so and the window handles events. A second
// load gives the first up, and the first never comes back.
TEST_F(ClipTest, ReadingKeepsTheWindowResponsiveAndASecondLoadWins) {
    const QString clip =
        fixtures::frame_code(QStringLiteral("code_60.ts"), 60, {QStringLiteral("-f"), QStringLiteral("mpegts")});
    QFile in(clip);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray video = in.readAll();
    const QString slow = QDir(fixtures::fake_home()).filePath(QStringLiteral("holes.ts"));
    {
        QFile f(slow);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Holes just short of the reader's dead-stretch limit, so every one is
        // scanned through; sparse, so they cost no disk.
        const qint64 hole = qint64(60) << 20;
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(f.write(video), video.size());
            ASSERT_TRUE(f.seek(f.pos() + hole));
        }
        ASSERT_EQ(f.write(video), video.size());
    }
    w->load(slow);
    EXPECT_TRUE(w->reading());
    EXPECT_EQ(w->chrome().status_text->text(), t("msg.reading"));
    EXPECT_TRUE(w->chrome().status_chip->isVisibleTo(w.get()));
    // The event loop turns while the file is read.
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(5);
    fixtures::wait_until([&] { return ticks >= 20 || !w->reading(); }, 30000);
    EXPECT_GE(ticks, 20);
    EXPECT_TRUE(w->reading()) << "the file was read too fast to show anything";
    const QString other = long_gop();
    ASSERT_TRUE(open(other));
    // Late reports of the first read, if any, find nothing to change: once
    // no reader's thread is left, whatever the first one sent is delivered.
    ASSERT_TRUE(fixtures::wait_until([] { return fixtures::threads_named("morvane-read") == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(s().info->path, other);
    EXPECT_EQ(w->windowFilePath(), other);
    EXPECT_TRUE(alerts.texts.isEmpty());
    QFile::remove(slow);
}

// ---- The open dialog ----------------------------------------------------------------------------

TEST_F(ClipTest, OpenDialogStartsInTheClipFolderAndLoadsTheChoice) {
    struct Asked {
        QString title, dir, filter;
    };
    std::vector<Asked> asked;
    QString answer;
    w->_ask_open_path = [&](QWidget*, const QString& title, const QString& dir, const QString& filter) {
        asked.push_back({title, dir, filter});
        return answer;
    };
    const QString first = bframes();
    answer = first;
    w->open_dialog();
    ASSERT_TRUE(fixtures::wait_until([&] { return s().open() && !w->reading() && !shown.empty(); }));
    answer.clear();  // cancelled: nothing changes
    w->open_dialog();
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].dir, QDir::homePath());
    EXPECT_EQ(asked[1].dir, QFileInfo(first).absolutePath());
    EXPECT_EQ(asked[0].title, t("dlg.open_video"));
    EXPECT_EQ(asked[0].filter, morvane::ui::OPEN_FILTER());
    EXPECT_TRUE(asked[0].filter.startsWith(t("dlg.video_kinds") + QStringLiteral(" (*.mov *.mp4 ")));
    EXPECT_TRUE(asked[0].filter.endsWith(QStringLiteral("*.flv);;") + t("dlg.all_files")));
    EXPECT_EQ(s().info->path, first);
    EXPECT_FALSE(w->reading());
}

MORVANE_WIDGETS_TEST_MAIN

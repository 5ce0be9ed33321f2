// Opening a clip in the real window: the picture after a seek is the exact
// frame, bad files give the unreadable-file dialog and keep what was open, a
// file the decoder cannot show leaves no stale picture, the reading runs off
// the GUI thread, and the open dialog.
#include "clip_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "settings/i18n.h"
#include "ui/app/load.h"
#include "ui/app/overlays.h"
#include "ui/widgets/timeline.h"

using namespace app_test;
using morvane::i18n::t;

namespace {

struct ExactCase {
    const char* name;
    QString (*clip)();
    std::vector<int> frames;  // seeks in this order
};

QString bframes() { return coded_clip(120); }
QString long_gop() {
    return fixtures::frame_code(QStringLiteral("code_gop100.mp4"), 150,
                                {QStringLiteral("-g"), QStringLiteral("100"), QStringLiteral("-keyint_min"),
                                 QStringLiteral("100")});
}
QString late_mp4() {
    return fixtures::frame_code(QStringLiteral("code_late60.mp4"), 60,
                                {QStringLiteral("-output_ts_offset"), QStringLiteral("10")});
}
QString late_mkv() {
    return fixtures::frame_code(QStringLiteral("code_late60.mkv"), 60,
                                {QStringLiteral("-f"), QStringLiteral("matroska"), QStringLiteral("-output_ts_offset"),
                                 QStringLiteral("7.3")});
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
    const std::vector<QByteArray> ref = fixtures::decode_frames(path, QStringLiteral("rgb24"), first.width(), first.height());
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

INSTANTIATE_TEST_SUITE_P(
    Clips, ExactFrame,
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
    EXPECT_EQ(w->timeline()->in_f(), 0);
    EXPECT_EQ(w->timeline()->out_f(), 59);
    EXPECT_EQ(w->chrome().timecode->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(w->chrome().timecode_total->text(), QStringLiteral("/ 00:00:02"));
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

struct BadCase {
    const char* name;
    QString (*make)();
};

QString text_file() {
    return fixtures::write_file(QDir(fixtures::fake_home()).filePath(QStringLiteral("notes.txt")),
                                QByteArray("not a video at all\n").repeated(50));
}
QString junk() { return fixtures::junk_file(QDir(fixtures::fake_home()).filePath(QStringLiteral("junk.mp4"))); }
QString audio_only() { return fixtures::media(QStringLiteral("audio_only_opus.mp4")); }
QString a_folder() { return fixtures::fake_home(); }

class Unreadable : public ClipTest, public ::testing::WithParamInterface<BadCase> {};

// The dialog names the failure and the formats line; the chip reads "Ready";
// the clip open before stays open and keeps working.
TEST_P(Unreadable, DialogWithTheFormatsAndThePreviousClipStays) {
    const QString good = bframes();
    ASSERT_TRUE(open(good));
    ASSERT_TRUE(seek_and_wait(5));
    const QString bad = GetParam().make();
    emit w->video_view()->fileDropped(bad);
    ASSERT_TRUE(fixtures::wait_until([&] { return !alerts.texts.isEmpty(); }, 30000));
    ASSERT_EQ(alerts.texts.size(), 1);
    const QString head = t("dyn.unreadable", {{"err", QStringLiteral("\x01")}, {"kinds", t("dyn.formats")}});
    const QStringList parts = head.split(QChar(1));
    EXPECT_TRUE(alerts.texts[0].startsWith(parts[0])) << alerts.texts[0].toStdString();
    EXPECT_TRUE(alerts.texts[0].endsWith(QStringLiteral("\n\n") + t("dyn.formats")))
        << alerts.texts[0].toStdString();
    EXPECT_GT(alerts.texts[0].size(), head.size() - 1) << "the failure text is missing";
    EXPECT_EQ(w->chrome().status_text->text(), t("bar.ready"));
    EXPECT_EQ(w->chrome().status_chip->property("tone").toString(), QStringLiteral("ok"));
    EXPECT_EQ(s().info->path, good);
    EXPECT_EQ(w->windowFilePath(), good);
    EXPECT_EQ(code_of(view_image()), 5);
    shown.clear();
    pb().step(1);
    ASSERT_TRUE(fixtures::wait_until([&] { return !shown.empty(); }));
    EXPECT_EQ(code_of(view_image()), 6);
}

INSTANTIATE_TEST_SUITE_P(Files, Unreadable,
                         ::testing::Values(BadCase{"text", &text_file}, BadCase{"junk", &junk},
                                           BadCase{"audio_only", &audio_only}, BadCase{"folder", &a_folder}),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST_F(ClipTest, MissingFileGivesAToastAndChangesNothing) {
    const QString good = bframes();
    ASSERT_TRUE(open(good));
    w->load(QDir(fixtures::fake_home()).filePath(QStringLiteral("gone.mp4")));
    EXPECT_FALSE(w->reading());
    EXPECT_EQ(w->overlays().toast_label()->text(), t("msg.not_found"));
    EXPECT_FALSE(w->chrome().status_chip->isVisible());
    EXPECT_EQ(s().info->path, good);
    EXPECT_TRUE(alerts.texts.isEmpty());
}

// A file whose index reads but whose frames do not decode: the dialog with the
// decoder's reason, and no picture of the previous clip under the new name.
TEST_F(ClipTest, FileTheDecoderCannotShowGivesTheDialogAndAClearWindow) {
    ASSERT_TRUE(open(bframes()));
    const QString bad = fixtures::undecodable_mp4();
    w->load(bad);
    ASSERT_TRUE(fixtures::wait_until([&] { return !alerts.texts.isEmpty(); }, 30000));
    EXPECT_TRUE(alerts.texts[0].endsWith(t("dyn.formats"))) << alerts.texts[0].toStdString();
    EXPECT_TRUE(view_image().isNull());
    EXPECT_FALSE(s().open());
    EXPECT_EQ(pb().engine(), nullptr);
    EXPECT_EQ(w->chrome().clip_name->text(), t("bar.no_file"));
    EXPECT_TRUE(w->windowFilePath().isEmpty());
    // Nothing plays, steps or seeks on the closed clip.
    pb().toggle_play();
    pb().step(1);
    EXPECT_FALSE(pb().playing);
    // And the next good clip opens normally.
    ASSERT_TRUE(open(long_gop()));
    EXPECT_EQ(code_of(view_image()), 0);
}

// ---- Reading off the GUI thread -----------------------------------------------------------------

// A file of many stretches of zeros between stretches of video is slow to
// read; meanwhile the chip says so and the window handles events. A second
// load gives the first up, and the first never comes back.
TEST_F(ClipTest, ReadingKeepsTheWindowResponsiveAndASecondLoadWins) {
    const QString clip = fixtures::frame_code(QStringLiteral("code_60.ts"), 60, {QStringLiteral("-f"), QStringLiteral("mpegts")});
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
    EXPECT_TRUE(asked[0].filter.endsWith(QStringLiteral("*.flv);;Tất cả file (*)")));
    EXPECT_EQ(s().info->path, first);
    EXPECT_FALSE(w->reading());
}

MORVANE_WIDGETS_TEST_MAIN

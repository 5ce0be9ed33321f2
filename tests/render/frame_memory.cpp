// The memory of an export under its budget: the budget a setting gives on
// a machine; a range whose frames pass the budget many times over, rendered
// in a child process (so that the peak read from /proc is the job's own),
// stays within the budget plus a fixed amount and writes the one-pass bytes;
// reversed, with its frames waiting on disk, and nothing left there after.
#include "encoder_testing.h"
#include "render/encoder.h"
#include "render/frame_budget.h"
#include "render/render_run.h"
#include "settings/settings.h"

#include "common/ffmpeg.h"
#include "fixtures/child.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

// Freed memory that the sanitizer holds back to catch late uses would count
// as the job's: this program lets it go at once.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }

using namespace morvane::render;

namespace {

[[maybe_unused]] const bool quiet = (morvane::av::quiet_log(), true);

constexpr std::size_t MiB = std::size_t{1} << 20;

TEST(FrameBudget, SettingCappedByAQuarterOfTheMachine) {
    struct Case {
        const char* what;
        long long setting_mb;
        std::size_t physical;
        std::size_t want;
    };
    const Case cases[] = {
        {"the default on a large machine", 1024, 64 * 1024 * MiB, 1024 * MiB},
        {"the default on a 2 GiB machine", 1024, 2048 * MiB, 512 * MiB},
        {"a small setting", 48, 16 * 1024 * MiB, 48 * MiB},
        {"a large setting on a small machine", 8192, 4096 * MiB, 1024 * MiB},
        {"zero is the default", 0, 64 * 1024 * MiB, 1024 * MiB},
        {"a negative setting is the default", -5, 64 * 1024 * MiB, 1024 * MiB},
        {"memory unknown: the setting", 3000, 0, 3000 * MiB},
        {"past what a size holds: no limit", (1LL << 62), 0, NO_FRAME_LIMIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_memory_budget(c.setting_mb, c.physical), c.want) << c.what;
    }
    EXPECT_GT(physical_memory_bytes(), 64 * MiB);
}

// 20 s of moving 640x360: 500 GIF frames of 0.9 MB each at the source's
// size, about 460 MB held in one pass.
QString long_clip() {
    return fixtures::generated(
        QStringLiteral("testsrc2_640x360_20s.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=640x360:rate=25:duration=20"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
         QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("50"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

std::optional<long long> status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
    return std::nullopt;
}

struct Peak {
    bool ok = false;
    long long growth_bytes = 0;  // the highest resident memory during the job, above where it started
    int passes = 0;
    int spilled = 0;
};

// Renders in a forked child: the peak's mark is reset before the job, so the
// figure is what the job itself took. Answers it, and leaves the GIF at `dst`.
Peak render_in_child(const QString& src, const QString& dst, const QString& figures, double duration, const Settings& s,
                     const std::optional<Grade>& grade, std::size_t budget) {
    const int code = fixtures::in_child(
        [&] {
            auto job = grade ? std::make_unique<ExportThread>(src, dst, 0.0, duration, s, *grade)
                             : std::make_unique<ExportThread>(src, dst, 0.0, duration, s);
            ExportTuning t;
            t.frame_memory = budget;
            job->set_tuning(t);
            bool done = false;
            QObject::connect(job.get(), &ExportThread::done, [&] { done = true; });
            {
                std::ofstream clear("/proc/self/clear_refs");
                clear << "5";  // the peak (VmHWM) starts again from what is resident now
            }
            const std::optional<long long> before = status_kib("VmRSS");
            job->run();
            const std::optional<long long> peak = status_kib("VmHWM");
            if (!done || !before || !peak) return 1;
            std::ofstream out(figures.toStdString());
            out << (*peak - *before) * 1024 << ' ' << job->passes() << ' ' << job->spilled() << '\n';
            return out.good() ? 0 : 2;
        },
        600000);
    Peak p;
    std::ifstream in(figures.toStdString());
    if (code == 0 && (in >> p.growth_bytes >> p.passes >> p.spilled)) p.ok = true;
    return p;
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Case {
    const char* name;
    bool graded;
    bool reverse = false;  // past the budget, the frames wait on disk
};

class FrameMemory : public ::testing::TestWithParam<Case> {};

// What a render holds besides its frames, whatever the range's length: the
// palette counter's table of every colour (64 MiB), the decoder's frames,
// the filter graph's pools and the few frames in flight between the stages.
constexpr long long FIXED_BYTES = 256LL * 1024 * 1024;

TEST_P(FrameMemory, LongRangeUnderASmallBudgetStaysWithinItAndWritesTheSameBytes) {
    const QString src = long_clip();
    ASSERT_FALSE(src.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Settings s = encoder_testing::settings(640, 360, 25, 70, 1.0, GetParam().reverse);
    std::optional<Grade> grade;
    if (GetParam().graded) {
        Grade g;
        g.exposure = 15;
        g.rotate = 4;
        grade = g;
    }
    constexpr double duration = 20.0;
    constexpr std::size_t budget = 32 * MiB;

    const QString one = dir.filePath(QStringLiteral("one.gif")), two = dir.filePath(QStringLiteral("two.gif"));
    const Peak whole =
        render_in_child(src, one, dir.filePath(QStringLiteral("one.txt")), duration, s, grade, NO_FRAME_LIMIT);
    const Peak bounded = render_in_child(src, two, dir.filePath(QStringLiteral("two.txt")), duration, s, grade, budget);
    ASSERT_TRUE(whole.ok);
    ASSERT_TRUE(bounded.ok);
    std::printf("peak above the start: no budget %lld MiB, under the budget %lld MiB (budget %zu MiB)\n",
                whole.growth_bytes / static_cast<long long>(MiB), bounded.growth_bytes / static_cast<long long>(MiB),
                budget / MiB);
    EXPECT_EQ(whole.passes, 1);
    EXPECT_EQ(bounded.passes, GetParam().reverse ? 1 : 2);
    EXPECT_EQ(bounded.spilled, GetParam().reverse ? 1 : 0);
    // The frames on disk went with the job.
    EXPECT_EQ(fixtures::files_under(morvane::settings::folders().CACHE_DIR), QStringList());
    // The range holds far more than the budget and the fixed part together:
    // a render that kept its frames would show here.
    EXPECT_GT(whole.growth_bytes, static_cast<long long>(budget) + FIXED_BYTES) << "the fixture is too short to tell";
    EXPECT_LE(bounded.growth_bytes, static_cast<long long>(budget) + FIXED_BYTES)
        << "one pass took " << whole.growth_bytes / MiB << " MiB";

    const QByteArray want = bytes_of(one), got = bytes_of(two);
    ASSERT_GT(want.size(), 100000);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the two-pass GIF differs from the one-pass GIF";
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameMemory,
                         ::testing::Values(Case{"plain", false}, Case{"graded", true}, Case{"reversed", false, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

// Bounce and the Best path show every frame of the range at once, so they
// take no second pass: past the budget they fail as out of memory (which the
// window and the command line explain), write nothing and leave an existing
// file whole; within it they are made.
TEST(FrameBudget, BounceAndBestPastTheBudgetFailAsOutOfMemory) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = fixtures::frame_code(QStringLiteral("code_cfr.mp4"), 40);
    const QString gif = QDir(tmp.path()).filePath(QStringLiteral("kept.gif"));
    {
        QFile f(gif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GIF89a old");
    }
    struct Case {
        const char* what;
        bool bounce, best;
    };
    for (const Case c : {Case{"bounce", true, false}, Case{"best", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.what);
        Settings st;
        st.width = 160;
        st.height = 90;
        st.fps = 25;
        st.quality = 55;
        st.bounce = c.bounce;
        st.best = c.best;
        for (const bool small : {true, false}) {
            ExportThread job(src, gif, 0.0, 1.6, st);
            ExportTuning t;
            t.frame_memory = small ? 8 * 160 * 90 * 4 : NO_FRAME_LIMIT;  // eight frames' worth
            job.set_tuning(t);
            RenderStop stop;
            const RenderOutcome out = run_render(job, stop);
            if (small) {
                EXPECT_EQ(out.end, RenderOutcome::End::failed);
                EXPECT_TRUE(out.failure.contains(QStringLiteral("out of memory"))) << out.failure.toStdString();
                QFile f(gif);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), QByteArray("GIF89a old"));
            } else {
                EXPECT_TRUE(out.ok()) << out.failure.toStdString();
                EXPECT_EQ(fixtures::gif_info(gif).images, c.bounce ? 78 : 40);
                QFile f(gif);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("GIF89a old");
            }
        }
    }
}

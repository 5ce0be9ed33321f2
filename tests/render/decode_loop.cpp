// The one decode loop (media/decoder.h): its rule for a read error in the
// middle of a file, at the end of the file's bytes, a damaged packet and a
// cancel; checked on the loop itself and through two of its users (the
// reverse cache and the GIF export). Faults are injected in the packet reads.
#include "media/decoder.h"
#include "media/reverse.h"
#include "render/encoder.h"

#include "common/threads.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>

using namespace morvane;
using namespace morvane::media;

namespace {

// 64x36, 25 fps, 20 frames, every frame its own JPEG picture: a damaged
// packet loses exactly its own frame.
QString mjpeg_clip() {
    return fixtures::generated(
        QStringLiteral("decoder_mjpeg_20f.mov"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=64x36:rate=25"), QStringLiteral("-frames:v"), QStringLiteral("20"),
         QStringLiteral("-c:v"), QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("5")});
}

// What the injected reader does at packet read number `at` (counted from 0
// for the whole process; reads made by seeks are not counted).
enum class Fault { None, IoError, IoErrorAtEnd, Damaged, Cancel };

std::atomic<Fault> g_fault{Fault::None};
std::atomic<int> g_at{-1};
std::atomic<int> g_reads{0};

int faulty_read(AVFormatContext* fmt, AVPacket* pkt) {
    const int n = g_reads.fetch_add(1);
    const Fault f = g_fault.load();
    if (n == g_at.load()) {
        if (f == Fault::IoError) return AVERROR(EIO);
        if (f == Fault::Cancel) return AVERROR_EXIT;
    }
    const int rc = av::read_packet(fmt, pkt);
    // Some demuxers report the end of their bytes as an I/O error: the
    // input is left at the end of its bytes, as theirs is.
    if (rc == AVERROR_EOF && f == Fault::IoErrorAtEnd) {
        avio_seek(fmt->pb, avio_size(fmt->pb), SEEK_SET);
        avio_r8(fmt->pb);
        return AVERROR(EIO);
    }
    if (rc >= 0 && n == g_at.load() && f == Fault::Damaged && av_packet_make_writable(pkt) >= 0)
        std::memset(pkt->data, 0, static_cast<size_t>(pkt->size));
    return rc;
}

// Installs the faulty reader for one scope.
struct Inject {
    Inject(Fault f, int at) {
        g_fault = f;
        g_at = at;
        g_reads = 0;
        set_read_packet_for_tests(&faulty_read);
    }
    ~Inject() { set_read_packet_for_tests(nullptr); }
};

struct LoopCase {
    const char* what;
    Fault fault;
    int at;
    int frames;         // frames delivered before the loop ended
    Decoder::Next end;  // how it ended (when it did not throw)
    const char* error;  // the MediaError's message, or null
};

TEST(DecodeLoop, ReadAndDecoderErrors) {
    const QString clip = mjpeg_clip();
    ASSERT_FALSE(clip.isEmpty());
    const LoopCase cases[] = {
        {"a clean file", Fault::None, -1, 20, Decoder::Next::End, nullptr},
        {"a read error in the middle", Fault::IoError, 8, 8, Decoder::Next::End, "read: Input/output error"},
        {"a read error at the end of the bytes", Fault::IoErrorAtEnd, -1, 20, Decoder::Next::End, nullptr},
        {"a damaged packet", Fault::Damaged, 5, 19, Decoder::Next::End, nullptr},
        {"a read stopped by the cancel flag", Fault::Cancel, 3, 3, Decoder::Next::Stopped, nullptr},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Inject inject(c.fault, c.at);
        Decoder d(clip);
        av::FramePtr frame = av::make_frame();
        int frames = 0;
        Decoder::Next last = Decoder::Next::Frame;
        QString error;
        try {
            while ((last = d.next(frame.get())) == Decoder::Next::Frame) ++frames;
        } catch (const MediaError& e) {
            error = e.message();
        }
        EXPECT_EQ(frames, c.frames);
        if (c.error) {
            EXPECT_EQ(error, QString::fromLatin1(c.error));
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(last, c.end);
            // Once ended, it stays ended.
            if (c.end == Decoder::Next::End) {
                EXPECT_EQ(d.next(frame.get()), Decoder::Next::End);
            }
        }
    }
}

TEST(DecodeLoop, NearestTableEntry) {
    const FrameTable table = {0, 10, 20, 40};
    const std::pair<std::int64_t, int> cases[] = {{-5, 0}, {0, 0},  {4, 0},  {5, 1},  // a tie goes to the later entry
                                                  {14, 1}, {30, 3}, {29, 2}, {40, 3}, {1000, 3}};
    for (const auto& [ts, want] : cases) EXPECT_EQ(nearest_frame(table, ts), want) << ts;
    EXPECT_EQ(nearest_frame({7}, 0), 0);
}

// The same rule through the reverse cache: a read error in the middle fails
// it with the read's message; a damaged packet costs one image, no failure.
TEST(DecodeLoop, ThroughTheReverseCache) {
    fixtures::ensure_app();
    const QString clip = mjpeg_clip();
    ASSERT_FALSE(clip.isEmpty());
    struct Case {
        const char* what;
        Fault fault;
        int at;
        const char* failure;  // or null for ready
        int count;
    };
    const Case cases[] = {
        {"a read error in the middle", Fault::IoError, 8, "MediaError: read: Input/output error", 0},
        {"a damaged packet", Fault::Damaged, 5, nullptr, 19},
        {"a read error at the end of the bytes", Fault::IoErrorAtEnd, -1, nullptr, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Inject inject(c.fault, c.at);
        auto cache = make_shared_job<ReverseCache>(clip, probe_pts(clip), 25.0, 0, 19, 64, 36);
        QStringList failed;
        int ready = -1;
        QObject ctx;
        QObject::connect(cache.get(), &ReverseSignals::failed, &ctx, [&](const QString& t) { failed << t; });
        QObject::connect(cache.get(), &ReverseSignals::ready, &ctx, [&](int n) { ready = n; });
        cache->start();
        ASSERT_TRUE(fixtures::wait_until([&] { return cache->finished() && (ready >= 0 || !failed.isEmpty()); }));
        if (c.failure) {
            EXPECT_EQ(failed, QStringList{QString::fromLatin1(c.failure)});
            EXPECT_EQ(ready, -1);
        } else {
            EXPECT_EQ(failed, QStringList());
            EXPECT_EQ(ready, c.count);
        }
    }
}

// And through the GIF export: the read error fails it and leaves no file.
TEST(DecodeLoop, ThroughTheExport) {
    const QString clip = mjpeg_clip();
    ASSERT_FALSE(clip.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        Fault fault;
        int at;
        const char* failure;  // or null for done
    };
    const Case cases[] = {
        {"a read error in the middle", Fault::IoError, 8, "MediaError: read: Input/output error"},
        {"a damaged packet", Fault::Damaged, 5, nullptr},
        {"a read error at the end of the bytes", Fault::IoErrorAtEnd, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = dir.filePath(QStringLiteral("out.gif"));
        const Inject inject(c.fault, c.at);
        render::Settings s;
        s.width = 64;
        s.height = 36;
        s.fps = 25;
        render::ExportThread job(clip, out, 0.0, 0.8, s);
        QString failure;
        bool done = false;
        QObject::connect(&job, &render::ExportThread::failed, [&](const QString& t) { failure = t; });
        QObject::connect(&job, &render::ExportThread::done, [&](const QString&, qint64) { done = true; });
        job.run();
        if (c.failure) {
            EXPECT_EQ(failure, QString::fromLatin1(c.failure));
            EXPECT_FALSE(QFileInfo::exists(out));
        } else {
            EXPECT_EQ(failure, QString());
            EXPECT_TRUE(done);
            EXPECT_EQ(fixtures::gif_info(out).images, 20);
        }
        QFile::remove(out);
    }
}

}  // namespace

// FrameStore: the export's waiting frames copied into large blocks. Each
// copy holds its source's pixels and properties whatever the source's row
// padding; frames stay valid after the store is gone and across blocks,
// released in any order and on another thread (AddressSanitizer sees a block
// freed too early); frames of another size or format are refused.
// FrameSpill: the frames that wait on disk come back whole in any order,
// from a file that has no name in its folder; a folder where no file can be
// made and a frame that does not fit are refused.
#include "render/frame_store.h"
#include "render/frame_spill.h"

#include "common/error.h"
#include "common/ffmpeg.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::render;

namespace {

// An RGB32 frame whose every pixel says where it is and which frame it belongs to.
av::FramePtr numbered(int w, int h, int n, int align = 0) {
    av::FramePtr f = av::make_frame();
    f->format = AV_PIX_FMT_RGB32;
    f->width = w;
    f->height = h;
    f->pts = 1000 + n;
    av::check(av_frame_get_buffer(f.get(), align), "frame");
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(f->data[0] + std::ptrdiff_t{y} * f->linesize[0]);
        for (int x = 0; x < w; ++x) row[x] = std::uint32_t(n) << 24 | std::uint32_t(y) << 12 | std::uint32_t(x);
    }
    return f;
}

bool same_pixels(const AVFrame* a, const AVFrame* b) {
    if (a->width != b->width || a->height != b->height) return false;
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(a->data[0] + std::ptrdiff_t{y} * a->linesize[0],
                        b->data[0] + std::ptrdiff_t{y} * b->linesize[0], std::size_t(a->width) * 4) != 0)
            return false;
    return true;
}

TEST(FrameStore, CopiesPixelsAndPropertiesWhateverTheRowPadding) {
    // Odd widths give rows whose source padding differs from the store's.
    for (const auto& [w, h, align] : {std::tuple{33, 7, 1}, std::tuple{64, 16, 0}, std::tuple{161, 121, 64}}) {
        SCOPED_TRACE(w);
        FrameStore store(w, h);
        const av::FramePtr src = numbered(w, h, 5, align);
        const av::FramePtr kept = store.keep(src.get());
        EXPECT_TRUE(same_pixels(kept.get(), src.get()));
        EXPECT_EQ(kept->pts, 1005);
        EXPECT_EQ(kept->format, AV_PIX_FMT_RGB32);
        EXPECT_EQ(kept->linesize[0] % 64, 0);
        EXPECT_GE(kept->linesize[0], w * 4);
        EXPECT_NE(kept->data[0], src->data[0]) << "a copy, not the source's buffer";
    }
}

TEST(FrameStore, FramesOutliveTheStoreAcrossBlocksAndThreads) {
    // Frames of 1 MiB: 32 to a block, so 70 frames fill three blocks.
    const int w = 512, h = 512;
    std::vector<av::FramePtr> kept;
    {
        FrameStore store(w, h);
        ASSERT_EQ(store.frames_per_block(), 32);
        EXPECT_EQ(store.block_bytes() % (std::size_t{2} << 20), 0u);
        for (int n = 0; n < 70; ++n) kept.push_back(store.keep(numbered(w, h, n).get()));
    }  // the store goes first
    for (int n = 0; n < 70; ++n) EXPECT_TRUE(same_pixels(kept[std::size_t(n)].get(), numbered(w, h, n).get())) << n;
    // Every other frame released here, the rest on another thread, last first.
    for (std::size_t n = 0; n < kept.size(); n += 2) kept[n].reset();
    std::thread other([&kept] {
        for (std::size_t n = kept.size(); n-- > 0;) kept[n].reset();
    });
    other.join();
}

TEST(FrameStore, RefusesFramesThatDoNotFit) {
    EXPECT_THROW(FrameStore(0, 10), MediaError);
    EXPECT_THROW(FrameStore(10, -1), MediaError);
    FrameStore store(16, 16);
    EXPECT_THROW(store.keep(numbered(16, 15, 0).get()), MediaError);
    av::FramePtr yuv = av::make_frame();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = 16;
    yuv->height = 16;
    av::check(av_frame_get_buffer(yuv.get(), 0), "frame");
    EXPECT_THROW(store.keep(yuv.get()), MediaError);
}

TEST(FrameSpill, FramesComeBackWholeInAnyOrderFromANamelessFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("cache/morvane"));  // made when missing
    for (const auto& [w, h, align] : {std::tuple{33, 7, 1}, std::tuple{161, 121, 64}}) {
        SCOPED_TRACE(w);
        FrameSpill spill(folder, w, h);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList())
            << "the spill file still has a name";
        for (int n = 0; n < 12; ++n) spill.put(numbered(w, h, n, align).get());
        ASSERT_EQ(spill.size(), 12u);
        EXPECT_GT(spill.disk_bytes(), 0u);
        // Compressed: far less than the pixels themselves.
        EXPECT_LT(spill.disk_bytes(), std::uint64_t(12) * std::uint64_t(w) * std::uint64_t(h) * 4);
        for (const int n : {11, 0, 5, 5, 10}) {
            const av::FramePtr back = spill.get(std::size_t(n));
            EXPECT_EQ(back->format, AV_PIX_FMT_RGB32);
            EXPECT_TRUE(same_pixels(back.get(), numbered(w, h, n).get())) << n;
        }
        // More frames after reading some: the later ones too.
        spill.put(numbered(w, h, 12, align).get());
        EXPECT_TRUE(same_pixels(spill.get(12).get(), numbered(w, h, 12).get()));
        EXPECT_TRUE(same_pixels(spill.get(3).get(), numbered(w, h, 3).get()));
    }
}

TEST(FrameSpill, RefusesWhatItCannotHold) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the folder should be: no spill file can be made there.
    const QString not_a_folder = dir.filePath(QStringLiteral("cache"));
    QFile f(not_a_folder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(FrameSpill(not_a_folder, 16, 16), FileError);
    EXPECT_THROW(FrameSpill(dir.path(), 0, 16), MediaError);
    FrameSpill spill(dir.path(), 16, 16);
    EXPECT_THROW(spill.put(numbered(16, 15, 0).get()), MediaError);
    EXPECT_THROW(spill.get(0), MediaError);
}

}  // namespace

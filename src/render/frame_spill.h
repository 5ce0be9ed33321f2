#pragma once
// Frames that wait on disk instead of in memory: a reversed export that
// passes its memory budget must still give its frames last first, which no
// second reading of the source can do, so the frames it cannot hold go here,
// each compressed on its own (zstd, lossless), and come back in any order.
//
// The file lives in the cache folder without a name: it is unlinked as soon
// as it is open (where the system allows; elsewhere it is removed when the
// spill goes), so that no end of the program, a crash included, leaves it
// behind. A spill belongs to one thread.
#include "common/ffmpeg.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;

namespace morvane::render {

class FrameSpill {
public:
    // Frames of `width` x `height` RGB32 pixels, in a file made in `dir`
    // (created when missing). Throws FileError when no file can be made
    // there, MediaError for a size of 0 or less.
    FrameSpill(const QString& dir, int width, int height);
    ~FrameSpill();
    FrameSpill(const FrameSpill&) = delete;
    FrameSpill& operator=(const FrameSpill&) = delete;

    // Appends a copy of `frame` (its pixels; properties are not kept).
    // Throws FileError when the write fails (a full disk), MediaError for a
    // frame of another size or format.
    void put(const AVFrame* frame);
    // Frame `i` (0 the first put) as a new RGB32 frame. Throws FileError
    // when the read fails, MediaError when what comes back is not the frame.
    av::FramePtr get(std::size_t i);

    std::size_t size() const { return _index.size(); }
    // Bytes on disk so far.
    std::uint64_t disk_bytes() const { return _end; }

private:
    struct Entry {
        std::uint64_t offset;
        std::size_t bytes;
    };
    const int _width;
    const int _height;
    const std::size_t _row;  // bytes of one row of pixels
    std::unique_ptr<QFile> _file;
    std::vector<Entry> _index;
    std::uint64_t _end = 0;
    std::vector<std::uint8_t> _plain;   // one frame's rows, back to back
    std::vector<std::uint8_t> _packed;  // one frame compressed
    void* _cctx = nullptr;              // ZSTD_CCtx
    void* _dctx = nullptr;              // ZSTD_DCtx
};

}  // namespace morvane::render

#pragma once
// A GIF89a file written frame by frame: the screen, an optional global colour
// table, the loop extension, and for each frame its control extension
// (delay, transparent index, disposal "leave in place"), its rectangle, an
// optional local colour table and its LZW-coded indexes.
//
// The LZW coder may be lossy: where the exact next index would end the
// current dictionary string, it may take a child of that string whose colour
// lies within a given distance of the wanted one, so strings grow longer and
// the file smaller. The indexes it changed are written back into the caller's
// buffer, so the caller knows exactly what the decoder will show. The
// transparent index is never traded for a colour, nor a colour for it.
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace morvane::render {

struct GifColor {
    std::uint8_t r = 0, g = 0, b = 0;
};
using GifPalette = std::vector<GifColor>;  // 1..256 entries

struct GifRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// The LZW code stream of `w` x `h` indexes (rows `stride` apart) for a colour
// table of `colors` entries, as GIF image data: the minimum code size byte,
// the sub-blocks and the terminator. `lossy` is the largest squared RGB
// distance between the wanted colour and a substitute (0: exact); with it
// `palette` is required, and `indexes` may be changed where a substitute was
// taken. `transparent` (or -1) is never substituted either way.
std::vector<std::uint8_t> lzw_encode(std::uint8_t* indexes, int stride, int w, int h, int colors,
                                     const GifPalette* palette = nullptr, int lossy = 0, int transparent = -1);

class GifWriter {
public:
    // Creates `path` (truncating it). Throws FileError when it cannot be opened.
    // `loop`: the loop count written in the file (0 plays forever; -1 writes
    // no loop extension, so the GIF plays once).
    explicit GifWriter(const QString& path, int loop = 0);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The screen: its size, an optional global colour table (empty: none),
    // and the loop extension with the writer's loop count.
    void begin(int width, int height, const GifPalette& global);
    // One frame: `indexes` holds the rectangle's pixels, rows `stride` apart.
    // `local` empty uses the global table. `delay_cs` in hundredths of a
    // second; `transparent` is an index or -1. Lossy as for lzw_encode.
    void frame(const GifRect& rect, std::uint8_t* indexes, int stride, const GifPalette& local, int transparent,
               int delay_cs, int lossy = 0);
    // The trailer; flushes and closes the file. Throws FileError when a write failed.
    void finish();
    // Drops what is unwritten and closes the file (the caller removes it).
    void abandon();

private:
    void _put(const void* data, std::size_t n);
    void _put_table(const GifPalette& p);

    QFile _file;
    int _loop = 0;
    std::vector<std::uint8_t> _buffer;  // bytes not yet handed to the file
    int _width = 0, _height = 0;
    GifPalette _global;  // empty when there is no global table
};

// The power of two (2..256) a colour table of `colors` entries is stored at,
// as its size field: entries = 2 << field.
int gif_table_field(int colors);

}  // namespace morvane::render

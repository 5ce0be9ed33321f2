/*
 * Writes GIF89a files. GifWriter emits the header, colour tables and each frame's control and
 * descriptor blocks. lzw_encode turns a frame's indexes into variable-width LZW codes, which
 * CodeSink packs into sub-blocks. All output gathers in _buffer and goes to the file in 1 MiB
 * batches and at finish. begin must run before frame, which checks rectangles against the screen
 * and falls back to the global table that begin stored.
 */
#include "render/gif_writer.h"

#include "common/error.h"

#include <algorithm>
#include <cstring>

namespace morvane::render {

int gif_table_field(int colors) {
    int field = 0;
    while ((2 << field) < colors && field < 7) ++field;
    return field;
}

namespace {

// Codes go out least significant bit first, packed into sub-blocks of at
// most 255 bytes.
class CodeSink {
public:
    explicit CodeSink(std::vector<std::uint8_t>& out) : _out(out) {}
    void put(unsigned code, int bits) {
        // A code is placed above the bits still pending. With 3 pending bits, a 9-bit code fills
        // bits 3 to 11 before whole bytes leave from the bottom.
        _acc |= static_cast<std::uint32_t>(code) << _nbits;
        _nbits += bits;
        while (_nbits >= 8) {
            _byte(static_cast<std::uint8_t>(_acc & 0xFF));
            _acc >>= 8;
            _nbits -= 8;
        }
    }
    void finish() {
        if (_nbits > 0) _byte(static_cast<std::uint8_t>(_acc & 0xFF));
        _acc = 0;
        _nbits = 0;
        if (_fill > 0) _flush();
        _out.push_back(0);  // block terminator
    }

private:
    void _byte(std::uint8_t b) {
        _block[static_cast<std::size_t>(_fill++)] = b;
        // A full run of 255 bytes goes out at once behind its length byte, the most a sub-block's
        // length can state.
        if (_fill == 255) _flush();
    }
    void _flush() {
        _out.push_back(static_cast<std::uint8_t>(_fill));
        _out.insert(_out.end(), _block.begin(), _block.begin() + _fill);
        _fill = 0;
    }
    std::vector<std::uint8_t>& _out;
    std::array<std::uint8_t, 255> _block{};
    int _fill = 0;
    std::uint32_t _acc = 0;
    int _nbits = 0;
};

int distance2(const GifColor& a, const GifColor& b) {
    const int dr = int(a.r) - int(b.r), dg = int(a.g) - int(b.g), db = int(a.b) - int(b.b);
    // Weighted towards green, as the eye is: a substitute keeps the brightness.
    return 2 * dr * dr + 4 * dg * dg + db * db;
}

constexpr int MAX_CODE = 4095;  // the dictionary is cleared before a code this high would be made
constexpr std::uint16_t NONE = 0xFFFF;

}  // namespace

std::vector<std::uint8_t> lzw_encode(std::uint8_t* indexes, int stride, int w, int h, int colors,
                                     const GifPalette* palette, int lossy, int transparent) {
    // The minimum code size is at least 2. For 4 colours, clear is 4, end of information 5, and
    // the first free code 6, written at 3 bits.
    const int min_size = std::max(2, gif_table_field(colors) + 1);
    const unsigned clear = 1u << min_size;
    const unsigned eoi = clear + 1;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) / 2 + 16);
    out.push_back(static_cast<std::uint8_t>(min_size));
    CodeSink sink(out);
    if (w <= 0 || h <= 0) {
        sink.put(clear, min_size + 1);
        sink.put(eoi, min_size + 1);
        sink.finish();
        return out;
    }
    const bool lossy_on = lossy > 0 && palette && !palette->empty();

    // The dictionary: child of (code, index) by direct look-up, stamped with
    // the generation of the dictionary that made it, and for the lossy search
    // the children of each code as a list.
    std::vector<std::uint32_t> child(static_cast<std::size_t>(MAX_CODE + 1) * 256, 0);
    // NONE ends a child list. A code made later is put at the head of its parent's list, so lists
    // run newest first.
    std::vector<std::uint16_t> first(MAX_CODE + 1, NONE), sibling(MAX_CODE + 1, NONE);
    std::vector<std::uint8_t> last(MAX_CODE + 1, 0);  // a code's final index
    // Each child entry packs the generation above bit 12 and the code in the low 12 bits. Raising
    // the generation makes every old entry miss without clearing the table. The full wipe at 2^20
    // keeps generation << 12 within 32 bits.
    std::uint32_t generation = 1;
    unsigned next = eoi + 1;
    int size = min_size + 1;

    auto put_code = [&](unsigned code) {
        sink.put(code, size);
        // The width is checked after each code is written. When next has reached 512, the code
        // just written still takes 9 bits and the codes after it take 10, up to 12.
        if (next >= (1u << size) && size < 12) ++size;
    };
    auto reset = [&] {
        ++generation;
        if (generation >= (1u << 20)) {
            std::fill(child.begin(), child.end(), 0u);
            generation = 1;
        }
        // Only the root codes' lists are emptied here. Higher codes get first set to NONE as they
        // are made, and their stale child entries miss by generation.
        std::fill(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(clear), NONE);
        next = eoi + 1;
        size = min_size + 1;
    };
    auto find = [&](unsigned code, unsigned px) -> int {
        const std::uint32_t v = child[code * 256 + px];
        // An entry from an older generation misses, as does the zero of an untouched slot, because
        // generation starts at 1.
        return (v >> 12) == generation ? static_cast<int>(v & 0xFFF) : -1;
    };

    put_code(clear);
    reset();
    // Pixel 0 starts the first string, so the loop begins at x = 1 on row 0.
    unsigned cur = indexes[0];
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = indexes + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = (y == 0 ? 1 : 0); x < w; ++x) {
            const unsigned px = row[x];
            int hit = find(cur, px);
            if (hit < 0 && lossy_on && static_cast<int>(px) != transparent && px < palette->size()) {
                // The closest child of the string whose colour is near enough.
                int best = lossy + 1;
                // best starts at lossy + 1, so only a child within lossy is taken. Among equal
                // distances the first found, the newest code, is kept.
                for (std::uint16_t c = first[cur]; c != NONE; c = sibling[c]) {
                    const unsigned v = last[c];
                    if (static_cast<int>(v) == transparent || v >= palette->size()) continue;
                    const int d = distance2((*palette)[v], (*palette)[px]);
                    if (d < best) {
                        best = d;
                        hit = c;
                    }
                }
                if (hit >= 0) row[x] = last[static_cast<std::size_t>(hit)];
            }
            if (hit >= 0) {
                cur = static_cast<unsigned>(hit);
                continue;
            }
            put_code(cur);
            // Near MAX_CODE a clear code goes out instead of a new code, and px then starts a
            // fresh string.
            if (next >= MAX_CODE) {
                put_code(clear);
                reset();
            } else {
                child[cur * 256 + px] = (generation << 12) | next;
                last[next] = static_cast<std::uint8_t>(px);
                first[next] = NONE;
                sibling[next] = first[cur];
                first[cur] = static_cast<std::uint16_t>(next);
                ++next;
            }
            cur = px;
        }
    }
    put_code(cur);
    put_code(eoi);
    sink.finish();
    return out;
}

// ------------------------------------------------------------- GifWriter

GifWriter::GifWriter(const QString& path, int loop) : _file(path), _loop(loop) {
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("%1: %2").arg(path, _file.errorString()));
}

GifWriter::~GifWriter() {
    if (_file.isOpen()) _file.close();
}

void GifWriter::_put(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    _buffer.insert(_buffer.end(), p, p + n);
    // Bytes reach the file only once 1 MiB has gathered, so a write failure can surface on a later
    // call or at finish.
    if (_buffer.size() < (1u << 20)) return;
    if (_file.write(reinterpret_cast<const char*>(_buffer.data()), static_cast<qint64>(_buffer.size())) !=
        static_cast<qint64>(_buffer.size()))
        throw FileError(_file.errorString());
    _buffer.clear();
}

void GifWriter::_put_table(const GifPalette& p) {
    // The table is padded with black to the size its field states: 5 colours are stored as 8
    // entries, 3 of them zero.
    const int entries = 2 << gif_table_field(static_cast<int>(p.size()));
    std::vector<std::uint8_t> t(static_cast<std::size_t>(entries) * 3, 0);
    for (std::size_t i = 0; i < p.size() && i < static_cast<std::size_t>(entries); ++i) {
        t[i * 3] = p[i].r;
        t[i * 3 + 1] = p[i].g;
        t[i * 3 + 2] = p[i].b;
    }
    _put(t.data(), t.size());
}

namespace {
void le16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
}  // namespace

void GifWriter::begin(int width, int height, const GifPalette& global) {
    _width = width;
    _height = height;
    _global = global;
    std::uint8_t head[13] = {'G', 'I', 'F', '8', '9', 'a'};
    le16(head + 6, width);
    le16(head + 8, height);
    // Colour resolution 8 bits; a global table when there is one.
    head[10] = static_cast<std::uint8_t>(
        0x70 | (global.empty() ? 0 : 0x80 | gif_table_field(static_cast<int>(global.size()))));
    head[11] = 0;  // background index
    head[12] = 0;  // square pixels
    // Byte 10 holds 0x70 for 8-bit colour resolution, plus 0x80 and the size field when there is a
    // global table; 256 colours give 0xF7.
    _put(head, sizeof head);
    if (!global.empty()) _put_table(global);
    // The loop extension: how many times the GIF plays again (0: forever).
    if (_loop >= 0) {
        std::uint8_t loop[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                 'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
        // The count field is 16 bits, so any larger loop count is stored as 65535.
        le16(loop + 16, std::min(_loop, 0xFFFF));
        _put(loop, sizeof loop);
    }
}

void GifWriter::frame(const GifRect& rect, std::uint8_t* indexes, int stride, const GifPalette& local, int transparent,
                      int delay_cs, int lossy) {
    // The table in use decides the code size and the lossy palette, so a frame without a local
    // table needs the one begin stored.
    const GifPalette& table = local.empty() ? _global : local;
    const int colors = static_cast<int>(table.size());
    if (colors <= 0) throw FileError(QStringLiteral("a GIF frame without a colour table"));
    if (rect.empty() || rect.x < 0 || rect.y < 0 || rect.x + rect.w > _width || rect.y + rect.h > _height)
        throw FileError(QStringLiteral("a GIF frame outside the screen"));
    // Graphic control: leave the frame in place (disposal 1), the delay, the
    // transparent index when there is one.
    std::uint8_t gce[8] = {0x21, 0xF9, 0x04, 0, 0, 0, 0, 0};
    // Bit 2 is disposal 1 and bit 0 the transparency flag: 0x05 with a transparent index, 0x04
    // without.
    gce[3] = static_cast<std::uint8_t>((1 << 2) | (transparent >= 0 ? 1 : 0));
    le16(gce + 4, std::clamp(delay_cs, 0, 0xFFFF));
    gce[6] = static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0);
    _put(gce, sizeof gce);
    std::uint8_t desc[10] = {0x2C};
    le16(desc + 1, rect.x);
    le16(desc + 3, rect.y);
    le16(desc + 5, rect.w);
    le16(desc + 7, rect.h);
    desc[9] = static_cast<std::uint8_t>(local.empty() ? 0 : 0x80 | gif_table_field(colors));
    _put(desc, sizeof desc);
    if (!local.empty()) _put_table(local);
    const std::vector<std::uint8_t> data =
        lzw_encode(indexes, stride, rect.w, rect.h, colors, &table, lossy, transparent);
    _put(data.data(), data.size());
}

void GifWriter::finish() {
    const std::uint8_t trailer = 0x3B;
    _put(&trailer, 1);
    if (!_buffer.empty() && _file.write(reinterpret_cast<const char*>(_buffer.data()),
                                        static_cast<qint64>(_buffer.size())) != static_cast<qint64>(_buffer.size()))
        throw FileError(_file.errorString());
    _buffer.clear();
    if (!_file.flush()) throw FileError(_file.errorString());
    _file.close();
    // close can itself fail while writing, so the error state is checked after it.
    if (_file.error() != QFileDevice::NoError) throw FileError(_file.errorString());
}

void GifWriter::abandon() {
    _buffer.clear();
    if (_file.isOpen()) _file.close();
}

}  // namespace morvane::render

#pragma once
// Palette mapping of RGB32 frames onto the 256-colour palette that
// `palettegen` builds: the indexes, and the palette they refer to, come out
// exactly as the `paletteuse` filter of FFmpeg 5.1 writes them for the two
// dither modes the export uses, ordered Bayer (with its scale) and
// "sierra2_4a" error diffusion, with its frame-difference rectangle.
//
// The rules it must keep to be exact:
// - The palette is sorted by its RGB value (a stable sort, alpha ignored),
//   with the first transparent entry moved to the end first; the sorted
//   palette is the output's palette. Duplicates and transparent entries take
//   no part in the search.
// - Nearest colour: the squared RGB distance, searched in the same k-d tree
//   (built from median splits along the widest axis, in the same order) and
//   walked in the same order, so that among equally near colours the same
//   one wins.
// - Pixels whose alpha is below the threshold go to the transparent entry
//   when the palette has one.
// - With the difference rectangle, only the smallest rectangle of pixels
//   that differ from the previous input frame is mapped; the rest repeats
//   the previous frame's indexes, and error diffusion starts afresh at the
//   rectangle's edges.
//
// Where the filter caches searched colours in hash buckets scanned one entry
// at a time, this mapper settles whole cells of colours at once where one
// entry is nearest to all of them, and keeps the other colours in small
// tables indexed directly by the colour, filled as colours are met.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morvane::render {

enum class PaletteDither { bayer, sierra2_4a };

struct PaletteMapOptions {
    PaletteDither dither = PaletteDither::sierra2_4a;
    int bayer_scale = 2;         // 0..5, Bayer only: a larger scale is a weaker pattern
    bool diff_rectangle = true;  // "diff_mode=rectangle"
    int alpha_threshold = 128;   // 0..255: below it a pixel is transparent

    // The options of a `paletteuse` dither text as Settings::dither() gives it
    // ("sierra2_4a", "bayer:bayer_scale=3"), with the export's difference
    // rectangle; nothing for a text naming another mode or an out-of-range scale.
    static std::optional<PaletteMapOptions> from_dither(const QString& dither);
};

// Maps the frames of one stream, in order (the difference rectangle compares
// each frame with the one before). Not shared between threads: one mapper
// belongs to one thread at a time.
class PaletteMapper {
public:
    // `palette`: the 256 entries of the palette frame, 0xAARRGGBB, in the
    // order the palette frame holds them. Throws MediaError when no entry is
    // opaque (nothing to map onto) or an option is out of range.
    PaletteMapper(const std::uint32_t* palette, const PaletteMapOptions& options);
    ~PaletteMapper();
    PaletteMapper(const PaletteMapper&) = delete;
    PaletteMapper& operator=(const PaletteMapper&) = delete;

    // The palette the indexes refer to, as the output frame carries it.
    const std::array<std::uint32_t, 256>& palette() const { return _palette; }

    // Maps one frame of `width` x `height` RGB32 pixels (0xAARRGGBB words,
    // rows `src_linesize` bytes apart, a multiple of 4) to indexes (rows of
    // `dst_linesize` bytes). The source is not modified. A frame of another
    // size than the previous one starts afresh. Throws MediaError for a size
    // of 0 or less or a line size that does not fit.
    void map(const std::uint8_t* src, std::ptrdiff_t src_linesize, std::uint8_t* dst, std::ptrdiff_t dst_linesize,
             int width, int height);

    // Whether each pixel's index depends on its colour and place alone (the
    // ordered dither): then the difference rectangle changes nothing in the
    // result, and any rows of any frame may be mapped on their own, by any
    // mapper of the same palette and options.
    bool stateless() const { return _options.dither == PaletteDither::bayer; }
    // Ordered dither only: maps rows [y0, y1) of a frame, every pixel, as
    // map() would map them, without touching what map() keeps of the frame
    // before. Throws MediaError for error diffusion or rows that do not fit.
    void map_rows(const std::uint8_t* src, std::ptrdiff_t src_linesize, std::uint8_t* dst, std::ptrdiff_t dst_linesize,
                  int width, int y0, int y1);

    // Colours searched in the tree so far (each one once, and only where
    // more than one entry may be nearest), for measurements.
    std::size_t searched_colours() const { return _searched; }

private:
    struct Node {
        std::uint8_t val[4];  // a, r, g, b
        std::uint8_t palette_id;
        int split;        // 1 r, 2 g, 3 b
        int left, right;  // node numbers, -1 for none
    };
    struct Rect {
        int x, y, w, h;
    };

    void _build_tree();
    int _insert(const std::uint8_t (&box_min)[4], const std::uint8_t (&box_max)[4], std::vector<bool>& used);
    std::uint8_t _search(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;
    std::uint8_t _fill(std::uint32_t rgb);
    std::uint16_t _classify(std::uint32_t cell) const;
    // The index of an opaque colour 0xRRGGBB (any alpha bits are ignored):
    // from its cell when the cell settles it (a small table that stays in
    // cache), else from the cell's block, searching the colour once.
    std::uint8_t _nearest(std::uint32_t rgb) {
        const std::uint16_t cell = _cells[(rgb >> 9 & 0x7c00) | (rgb >> 6 & 0x3e0) | (rgb >> 3 & 0x1f)];
        if (cell - 1u < 256u) return static_cast<std::uint8_t>(cell - 1);
        return _fill(rgb & 0xffffffu);
    }
    // The index of a pixel 0xAARRGGBB, transparency included.
    std::uint8_t _lookup(std::uint32_t argb) {
        if ((argb >> 24) < static_cast<std::uint32_t>(_options.alpha_threshold)) return _translucent;
        return _nearest(argb);
    }
    Rect _window(const std::uint32_t* src, std::ptrdiff_t stride, int width, int height);
    // Writes the indexes of the pixels of `r` to `dst` (rows `dst_stride` bytes apart, at the frame's origin).
    void _bayer(const std::uint32_t* src, std::ptrdiff_t stride, const Rect& r, std::uint8_t* dst,
                std::ptrdiff_t dst_stride);
    void _sierra(const std::uint32_t* src, std::ptrdiff_t stride, const Rect& r);

    PaletteMapOptions _options;
    std::array<std::uint32_t, 256> _palette{};
    int _transparent = -1;          // index given to transparent pixels, -1 when none
    std::uint8_t _translucent = 0;  // what a pixel below the threshold maps to
    std::array<int, 64> _bayer_table{};
    std::vector<Node> _nodes;  // node 0 is the root

    // Cells of 8x8x8 colours (r, g and b shifted right by 3): 0 not looked at
    // yet, 1 + the index when one entry is strictly nearest to every colour
    // of the cell (no search needed, no tie possible), otherwise
    // FIRST_BLOCK + the number of the cell's block in _blocks.
    static constexpr std::uint16_t CELL_MIXED = 0xffff;  // what _classify answers for a mixed cell
    static constexpr std::uint16_t FIRST_BLOCK = 257;
    std::vector<std::uint16_t> _cells;
    // The colours of one mixed cell, each searched the first time it is met:
    // the index of colour (r & 7, g & 7, b & 7) and whether it is known. One
    // block keeps a cell's colours together (a table of all 2^24 colours
    // would spread them over megabytes).
    struct Block {
        std::uint8_t index[512];
        std::uint64_t known[8];
    };
    std::vector<Block> _blocks;
    std::size_t _searched = 0;

    // The previous frame: its input as given and the indexes written for it.
    int _width = 0, _height = 0;
    std::vector<std::uint32_t> _prev_in;
    std::vector<std::uint8_t> _out;
    // Two rows of error-diffused pixels (the row being mapped, the next).
    std::vector<std::uint32_t> _row, _next;
};

}  // namespace morvane::render

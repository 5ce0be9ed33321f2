#include "render/palette_map.h"

#include "common/error.h"
#include "render/median_sort.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace morvane::render {

std::optional<PaletteMapOptions> PaletteMapOptions::from_dither(const QString& dither) {
    const QStringList parts = dither.split(QLatin1Char(':'));
    PaletteMapOptions o;
    if (parts[0] == QLatin1String("sierra2_4a"))
        o.dither = PaletteDither::sierra2_4a;
    else if (parts[0] == QLatin1String("bayer"))
        o.dither = PaletteDither::bayer;
    else
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringList kv = parts[i].split(QLatin1Char('='));
        if (kv.size() != 2 || kv[0] != QLatin1String("bayer_scale") || o.dither != PaletteDither::bayer)
            return std::nullopt;
        bool ok = false;
        const int scale = kv[1].toInt(&ok);
        if (!ok || scale < 0 || scale > 5) return std::nullopt;
        o.bayer_scale = scale;
    }
    return o;
}

namespace {

constexpr int PALETTE_SIZE = 256;

inline std::uint8_t channel(std::uint32_t c, int component) {  // 0 a, 1 r, 2 g, 3 b
    return static_cast<std::uint8_t>(c >> (8 * (3 - component)));
}

inline std::uint8_t clip8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The 8x8 Bayer threshold of position p (row in bits 3-5, column in bits 0-2),
// 0..63: the bits of the row and of row ^ column interleaved.
int bayer_value(int p) {
    const int q = p ^ (p >> 3);
    return ((p & 4) >> 2) | ((q & 4) >> 1) | ((p & 2) << 1) | ((q & 2) << 2) | ((p & 1) << 4) | ((q & 1) << 5);
}

// `px` with `scale` / 2^shift of the error added to each colour channel,
// each clipped to 0..255 (the division truncates toward zero); alpha stays.
template <int Scale, int Shift>
inline std::uint32_t spread(std::uint32_t px, int er, int eg, int eb) {
    constexpr int div = 1 << Shift;
    return (px & 0xff000000u) | std::uint32_t{clip8(static_cast<int>(px >> 16 & 0xff) + er * Scale / div)} << 16 |
           std::uint32_t{clip8(static_cast<int>(px >> 8 & 0xff) + eg * Scale / div)} << 8 |
           std::uint32_t{clip8(static_cast<int>(px & 0xff) + eb * Scale / div)};
}

}  // namespace

PaletteMapper::PaletteMapper(const std::uint32_t* palette, const PaletteMapOptions& options) : _options(options) {
    if (options.bayer_scale < 0 || options.bayer_scale > 5)
        throw MediaError(QStringLiteral("palette mapping: Bayer scale %1 is outside 0 to 5").arg(options.bayer_scale));
    if (options.alpha_threshold < 0 || options.alpha_threshold > 255)
        throw MediaError(
            QStringLiteral("palette mapping: alpha threshold %1 is outside 0 to 255").arg(options.alpha_threshold));
    const auto threshold = static_cast<std::uint32_t>(options.alpha_threshold);
    std::copy(palette, palette + PALETTE_SIZE, _palette.begin());
    // The last entry below the threshold is the transparent one.
    for (int i = 0; i < PALETTE_SIZE; ++i)
        if ((_palette[i] >> 24) < threshold) _transparent = i;
    _build_tree();
    if (_nodes.empty()) throw MediaError(QStringLiteral("palette mapping: the palette has no opaque colour"));
    // The transparent index keeps its place in the palette as given, even
    // though that entry has moved to the end (the filter does the same).
    _translucent = _transparent >= 0 ? static_cast<std::uint8_t>(_transparent) : _nodes[0].palette_id;

    const int delta = 1 << (5 - options.bayer_scale);
    for (int i = 0; i < 64; ++i) _bayer_table[i] = (bayer_value(i) >> options.bayer_scale) - delta;

    _cells.assign(std::size_t{1} << 15, 0);
    _blocks.reserve(1024);
}

PaletteMapper::~PaletteMapper() = default;

void PaletteMapper::_build_tree() {
    const auto threshold = static_cast<std::uint32_t>(_options.alpha_threshold);
    // The transparent entry goes last and stays out of the sort.
    if (_transparent >= 0) std::swap(_palette[_transparent], _palette[PALETTE_SIZE - 1]);
    std::stable_sort(_palette.begin(), _palette.end() - (_transparent >= 0 ? 1 : 0),
                     [](std::uint32_t a, std::uint32_t b) { return (a & 0xffffffu) < (b & 0xffffffu); });
    // Repeats of the entry before and transparent entries take no part.
    std::vector<bool> used(PALETTE_SIZE, false);
    std::uint32_t last = 0;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const std::uint32_t c = _palette[i];
        if (i != 0 && c == last) {
            used[i] = true;
            continue;
        }
        last = c;
        if ((c >> 24) < threshold) used[i] = true;
    }
    const std::uint8_t box_min[4] = {0, 0, 0, 0};
    const std::uint8_t box_max[4] = {255, 255, 255, 255};
    _nodes.reserve(PALETTE_SIZE);
    _insert(box_min, box_max, used);
}

// Adds the subtree of the unused opaque entries inside the box: its root is
// the median along the box's widest channel (blue, then green, wins a tie),
// the left subtree holds the values up to the median's, the right the values
// above it. Answers the root's node number, -1 when the box holds no entry.
int PaletteMapper::_insert(const std::uint8_t (&box_min)[4], const std::uint8_t (&box_max)[4],
                           std::vector<bool>& used) {
    const auto threshold = static_cast<std::uint32_t>(_options.alpha_threshold);
    struct Entry {
        std::uint32_t value;
        std::uint8_t id;
    };
    Entry entries[PALETTE_SIZE];
    int n = 0;
    std::uint8_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const std::uint32_t c = _palette[i];
        if ((c >> 24) < threshold || used[i] || (c >> 24) != 0xff) continue;
        bool inside = true;
        for (int k = 1; k < 4; ++k) inside = inside && channel(c, k) >= box_min[k] && channel(c, k) <= box_max[k];
        if (!inside) continue;
        for (int k = 0; k < 4; ++k) {
            lo[k] = std::min(lo[k], channel(c, k));
            hi[k] = std::max(hi[k], channel(c, k));
        }
        entries[n++] = {c, static_cast<std::uint8_t>(i)};
    }
    if (n == 0) return -1;

    const int wr = hi[1] - lo[1], wg = hi[2] - lo[2], wb = hi[3] - lo[3];
    int axis = 0;
    if (wr >= wg && wr >= wb) axis = 1;
    if (wg >= wr && wg >= wb) axis = 2;
    if (wb >= wr && wb >= wg) axis = 3;
    median_quicksort(entries, n, [axis](const Entry& a, const Entry& b) {
        return static_cast<int>(channel(a.value, axis)) - static_cast<int>(channel(b.value, axis));
    });
    const std::uint8_t id = entries[n >> 1].id;
    const std::uint32_t c = _palette[id];

    const int node = static_cast<int>(_nodes.size());
    _nodes.push_back(Node{{channel(c, 0), channel(c, 1), channel(c, 2), channel(c, 3)}, id, axis, -1, -1});
    used[id] = true;

    std::uint8_t left_max[4], right_min[4];
    std::copy(std::begin(box_max), std::end(box_max), left_max);
    std::copy(std::begin(box_min), std::end(box_min), right_min);
    left_max[axis] = channel(c, axis);
    right_min[axis] = static_cast<std::uint8_t>(std::min(channel(c, axis) + 1, 255));
    const int left = _insert(box_min, left_max, used);
    const int right = right_min[axis] <= box_max[axis] ? _insert(right_min, box_max, used) : -1;
    _nodes[node].left = left;
    _nodes[node].right = right;
    return node;
}

// Nearest-neighbour walk of the k-d tree for an opaque colour: the nearer
// side first, the farther side later and only while it can still hold a
// strictly nearer colour. The first colour found at the least distance wins.
std::uint8_t PaletteMapper::_search(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    const std::uint8_t target[4] = {0xff, r, g, b};
    struct Pending {
        int node;
        int dx2;
    };
    Pending pending[PALETTE_SIZE];
    int depth = 0;
    int best = -1, best_dist = INT32_MAX;
    int cur = 0;
    for (;;) {
        const Node& kd = _nodes[cur];
        const int dr = r - kd.val[1], dg = g - kd.val[2], db = b - kd.val[3];
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_dist) {
            best = cur;
            if (d == 0) break;
            best_dist = d;
        }
        if (kd.left != -1 || kd.right != -1) {
            const int dx = target[kd.split] - kd.val[kd.split];
            const int nearer = dx <= 0 ? kd.left : kd.right;
            const int farther = dx <= 0 ? kd.right : kd.left;
            if (nearer != -1) {
                if (farther != -1) pending[depth++] = {farther, dx * dx};
                cur = nearer;
                continue;
            }
            if (dx * dx < best_dist) {
                cur = farther;
                continue;
            }
        }
        // Back up to the latest farther side that may hold a nearer colour.
        while (depth > 0 && pending[depth - 1].dx2 >= best_dist) --depth;
        if (depth == 0) break;
        cur = pending[--depth].node;
    }
    return _nodes[best].palette_id;
}

// A colour of a cell not looked at yet, or of a mixed cell: the entry the
// cell settles on, or the colour's entry in the cell's block, searched in the
// tree the first time the colour is met.
std::uint8_t PaletteMapper::_fill(std::uint32_t rgb) {
    const std::uint32_t cell = (rgb >> 19 & 0x1f) << 10 | (rgb >> 11 & 0x1f) << 5 | (rgb >> 3 & 0x1f);
    std::uint16_t v = _cells[cell];
    if (v == 0) {
        v = _classify(cell);
        if (v == CELL_MIXED) {
            v = static_cast<std::uint16_t>(FIRST_BLOCK + _blocks.size());
            _blocks.emplace_back();  // zeroed: no colour known yet
        }
        _cells[cell] = v;
    }
    if (v < FIRST_BLOCK) return static_cast<std::uint8_t>(v - 1);
    Block& b = _blocks[v - FIRST_BLOCK];
    const std::uint32_t at = (rgb >> 10 & 0x1c0) | (rgb >> 5 & 0x38) | (rgb & 7);
    if (b.known[at >> 6] >> (at & 63) & 1) return b.index[at];
    const std::uint8_t id = _search(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                    static_cast<std::uint8_t>(rgb));
    ++_searched;
    b.index[at] = id;
    b.known[at >> 6] |= std::uint64_t{1} << (at & 63);
    return id;
}

// Whether one searchable entry is strictly nearer than every other to each
// colour of the cell. With M the least, over the entries, of their farthest
// distance to the cell, only entries whose nearest distance to the cell is at
// most M can be nearest anywhere in it; when that is a single entry, it is
// within M of every colour of the cell while every other entry is farther
// than M, so the tree's walk, exact for a strict nearest, answers it too.
std::uint16_t PaletteMapper::_classify(std::uint32_t cell) const {
    const int lo[3] = {int(cell >> 10 & 0x1f) << 3, int(cell >> 5 & 0x1f) << 3, int(cell & 0x1f) << 3};
    int nearest_d[PALETTE_SIZE];
    const int n = static_cast<int>(_nodes.size());
    int least_far = INT32_MAX;
    for (int i = 0; i < n; ++i) {
        int dn = 0, df = 0;
        for (int k = 0; k < 3; ++k) {
            const int v = _nodes[i].val[k + 1];
            const int a = lo[k] - v, b = v - (lo[k] + 7);
            const int in = a > 0 ? a : b > 0 ? b : 0;
            const int out = std::max(std::abs(a), std::abs(lo[k] + 7 - v));
            dn += in * in;
            df += out * out;
        }
        nearest_d[i] = dn;
        least_far = std::min(least_far, df);
    }
    int found = -1;
    for (int i = 0; i < n; ++i) {
        if (nearest_d[i] > least_far) continue;
        if (found >= 0) return CELL_MIXED;
        found = i;
    }
    return static_cast<std::uint16_t>(_nodes[found].palette_id + 1);
}

// The smallest rectangle holding every pixel that differs from the previous
// input: whole equal rows are trimmed from the top and the bottom, then equal
// columns (within the remaining rows) from the left and the right. At least
// one pixel, the last one, is always left, as the filter leaves it.
PaletteMapper::Rect PaletteMapper::_window(const std::uint32_t* src, std::ptrdiff_t stride, int width, int height) {
    const std::uint32_t* prev = _prev_in.data();
    auto row_same = [&](int y) {
        return std::memcmp(prev + std::ptrdiff_t{y} * width, src + y * stride, std::size_t(width) * 4) == 0;
    };
    int y0 = 0, y1 = height - 1;
    while (y0 < y1 && row_same(y0)) ++y0;
    while (y1 > y0 && row_same(y1)) --y1;
    auto column_same = [&](int x) {
        for (int y = y0; y <= y1; ++y)
            if (prev[std::ptrdiff_t{y} * width + x] != src[y * stride + x]) return false;
        return true;
    };
    int x0 = 0, x1 = width - 1;
    while (x0 < x1 && column_same(x0)) ++x0;
    while (x1 > x0 && column_same(x1)) --x1;
    return {x0, y0, x1 + 1 - x0, y1 + 1 - y0};
}

void PaletteMapper::map(const std::uint8_t* src, std::ptrdiff_t src_linesize, std::uint8_t* dst,
                        std::ptrdiff_t dst_linesize, int width, int height) {
    if (width <= 0 || height <= 0)
        throw MediaError(QStringLiteral("palette mapping: frame size %1x%2").arg(width).arg(height));
    if (src_linesize % 4 != 0 || std::abs(src_linesize) < std::ptrdiff_t{width} * 4 || std::abs(dst_linesize) < width)
        throw MediaError(QStringLiteral("palette mapping: line sizes %1 and %2 do not fit a width of %3")
                             .arg(src_linesize)
                             .arg(dst_linesize)
                             .arg(width));
    const auto* in = reinterpret_cast<const std::uint32_t*>(src);
    const std::ptrdiff_t stride = src_linesize / 4;
    const bool first = width != _width || height != _height;
    if (first) {
        _width = width;
        _height = height;
        _prev_in.assign(std::size_t(width) * std::size_t(height), 0);
        _out.assign(std::size_t(width) * std::size_t(height), 0);
    }
    const Rect r = first || !_options.diff_rectangle ? Rect{0, 0, width, height} : _window(in, stride, width, height);

    if (_options.dither == PaletteDither::bayer)
        _bayer(in, stride, r, _out.data(), _width);
    else
        _sierra(in, stride, r);

    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(_prev_in.data() + std::ptrdiff_t{y} * width + r.x, in + y * stride + r.x, std::size_t(r.w) * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + y * dst_linesize, _out.data() + std::ptrdiff_t{y} * width, std::size_t(width));
}

void PaletteMapper::map_rows(const std::uint8_t* src, std::ptrdiff_t src_linesize, std::uint8_t* dst,
                             std::ptrdiff_t dst_linesize, int width, int y0, int y1) {
    if (_options.dither != PaletteDither::bayer)
        throw MediaError(QStringLiteral("palette mapping: rows alone are mapped only with an ordered dither"));
    if (width <= 0 || y0 < 0 || y1 < y0 || src_linesize % 4 != 0 ||
        std::abs(src_linesize) < std::ptrdiff_t{width} * 4 || std::abs(dst_linesize) < width)
        throw MediaError(QStringLiteral("palette mapping: rows %1 to %2 of a width of %3 with line sizes %4 and %5")
                             .arg(y0)
                             .arg(y1)
                             .arg(width)
                             .arg(src_linesize)
                             .arg(dst_linesize));
    _bayer(reinterpret_cast<const std::uint32_t*>(src), src_linesize / 4, Rect{0, y0, width, y1 - y0}, dst,
           dst_linesize);
}

void PaletteMapper::_bayer(const std::uint32_t* src, std::ptrdiff_t stride, const Rect& r, std::uint8_t* dst,
                           std::ptrdiff_t dst_stride) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::uint32_t* row = src + y * stride;
        std::uint8_t* out = dst + y * dst_stride;
        const int* pattern = _bayer_table.data() + ((y & 7) << 3);
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::uint32_t px = row[x];
            const int d = pattern[x & 7];
            const std::uint32_t c = (px & 0xff000000u) |
                                    std::uint32_t{clip8(static_cast<int>(px >> 16 & 0xff) + d)} << 16 |
                                    std::uint32_t{clip8(static_cast<int>(px >> 8 & 0xff) + d)} << 8 |
                                    std::uint32_t{clip8(static_cast<int>(px & 0xff) + d)};
            out[x] = _lookup(c);
        }
    }
}

// "Sierra lite" error diffusion inside the rectangle: half of a pixel's error
// goes to its right neighbour, a quarter each to the pixels below-left and
// below, each neighbour clipped to 0..255 as it receives its share.
void PaletteMapper::_sierra(const std::uint32_t* src, std::ptrdiff_t stride, const Rect& r) {
    const std::size_t w = std::size_t(r.w);
    _row.resize(w);
    _next.resize(w);
    const int last_row = r.y + r.h - 1;
    for (int y = r.y; y <= last_row; ++y) {
        if (y == r.y)
            std::memcpy(_row.data(), src + y * stride + r.x, w * 4);
        else
            std::swap(_row, _next);
        const bool down = y < last_row;
        if (down) std::memcpy(_next.data(), src + (y + 1) * stride + r.x, w * 4);
        std::uint32_t* cur = _row.data();
        std::uint32_t* below = _next.data();
        std::uint8_t* out = _out.data() + std::ptrdiff_t{y} * _width + r.x;
        for (std::size_t i = 0; i < w; ++i) {
            const std::uint32_t px = cur[i];
            const std::uint8_t id = _lookup(px);
            out[i] = id;
            if (id == _transparent) continue;  // no error leaves a transparent pixel
            const std::uint32_t p = _palette[id];
            const int er = static_cast<int>(px >> 16 & 0xff) - static_cast<int>(p >> 16 & 0xff);
            const int eg = static_cast<int>(px >> 8 & 0xff) - static_cast<int>(p >> 8 & 0xff);
            const int eb = static_cast<int>(px & 0xff) - static_cast<int>(p & 0xff);
            if (i + 1 < w) cur[i + 1] = spread<2, 2>(cur[i + 1], er, eg, eb);
            if (down) {
                if (i > 0) below[i - 1] = spread<1, 2>(below[i - 1], er, eg, eb);
                below[i] = spread<1, 2>(below[i], er, eg, eb);
            }
        }
    }
}

}  // namespace morvane::render

#include "render/palette_count.h"

#include "common/error.h"
#include "render/median_sort.h"

#include <algorithm>
#include <cstdlib>

namespace morvane::render {

namespace {

constexpr int BUCKET_BITS = 5;
constexpr std::uint32_t BUCKETS = 1u << (3 * BUCKET_BITS);

// The filter's hash bucket of a colour: the low bits of red, green and blue.
inline std::uint32_t bucket(std::uint32_t c) {
    constexpr std::uint32_t m = (1u << BUCKET_BITS) - 1;
    return (c >> 16 & m) << (2 * BUCKET_BITS) | (c >> 8 & m) << BUCKET_BITS | (c & m);
}

inline int channel(std::uint32_t c, int axis) {  // 0 red, 1 green, 2 blue
    return static_cast<int>(c >> (8 * (2 - axis)) & 0xff);
}

// A colour and its count, as the median cut sorts them: 8 bytes while every
// count fits in 32 bits (the usual case: the sorts move half the memory).
template <class Count>
struct Ref {
    std::uint32_t colour;
    Count count;
};

struct Box {
    std::uint32_t colour = 0;    // weighted mean, opaque
    std::int64_t variance = -1;  // -1: not known yet
    int start = 0;
    int len = 0;
    int sorted_by = -1;  // the channel the box's colours are sorted by, -1 none
};

template <class R>
std::uint32_t mean_colour(const std::vector<R>& refs, const Box& box) {
    std::uint64_t r = 0, g = 0, b = 0, div = 0;
    for (int i = box.start; i < box.start + box.len; ++i) {
        const R& ref = refs[std::size_t(i)];
        const std::uint64_t count = ref.count;
        r += (ref.colour >> 16 & 0xff) * count;
        g += (ref.colour >> 8 & 0xff) * count;
        b += (ref.colour & 0xff) * count;
        div += count;
    }
    r /= div;
    g /= div;
    b /= div;
    return 0xff000000u | static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

inline int distance2(std::uint32_t a, std::uint32_t b) {
    const int dr = channel(a, 0) - channel(b, 0);
    const int dg = channel(a, 1) - channel(b, 1);
    const int db = channel(a, 2) - channel(b, 2);
    return dr * dr + dg * dg + db * db;
}

// The median cut over `refs` (in the filter's order), into at most `most`
// boxes; answers the boxes.
template <class R>
std::vector<Box> median_cut(std::vector<R>& refs, int most) {
    std::vector<Box> boxes;
    boxes.reserve(256);
    boxes.push_back(Box{0, -1, 0, static_cast<int>(refs.size()), -1});
    boxes[0].colour = mean_colour(refs, boxes[0]);
    int cut = 0;
    while (cut >= 0 && boxes[std::size_t(cut)].len > 1) {
        Box& box = boxes[std::size_t(cut)];
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        std::uint64_t weight = 0;
        for (int i = box.start; i < box.start + box.len; ++i) {
            const R& ref = refs[std::size_t(i)];
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], channel(ref.colour, k));
                hi[k] = std::max(hi[k], channel(ref.colour, k));
            }
            weight += ref.count;
        }
        const int wr = hi[0] - lo[0], wg = hi[1] - lo[1], wb = hi[2] - lo[2];
        int axis = 1;
        if (wb >= wr && wb >= wg) axis = 2;
        if (wr >= wg && wr >= wb) axis = 0;
        if (wg >= wr && wg >= wb) axis = 1;
        if (box.sorted_by != axis) {
            median_quicksort(refs.data() + box.start, box.len, [axis](const R& a, const R& b) {
                return channel(a.colour, axis) - channel(b.colour, axis);
            });
            box.sorted_by = axis;
        }
        // The first colour past half the weight, with one colour left on each side.
        const std::uint64_t median = (weight + 1) >> 1;
        std::uint64_t acc = 0;
        int i = box.start;
        for (; i < box.start + box.len - 2; ++i) {
            acc += refs[std::size_t(i)].count;
            if (acc > median) break;
        }
        Box right;
        right.start = i + 1;
        right.len = box.start + box.len - right.start;
        right.sorted_by = box.sorted_by;
        box.len -= right.len;
        box.colour = mean_colour(refs, box);
        box.variance = -1;
        right.colour = mean_colour(refs, right);
        boxes.push_back(right);  // `box` may move: not used below

        cut = -1;
        if (static_cast<int>(boxes.size()) == most) break;
        std::int64_t best = -1;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            Box& candidate = boxes[b];
            if (candidate.len < 2) {
                candidate.variance = -1;
                continue;
            }
            if (candidate.variance == -1) {
                std::int64_t v = 0;
                for (int k = candidate.start; k < candidate.start + candidate.len; ++k) {
                    const R& ref = refs[std::size_t(k)];
                    v += static_cast<std::int64_t>(static_cast<std::uint64_t>(distance2(ref.colour, candidate.colour)) *
                                                   ref.count);
                }
                candidate.variance = v;
            }
            if (candidate.variance > best) {
                best = candidate.variance;
                cut = static_cast<int>(b);
            }
        }
    }

    return boxes;
}

}  // namespace

PaletteCounter::PaletteCounter(int max_colors, std::size_t pixels) : _max_colors(max_colors) {
    if (max_colors < 4 || max_colors > 256)
        throw MediaError(QStringLiteral("palette: %1 colours is outside 4 to 256").arg(max_colors));
    // A few million pixels spread their colours over most of the table's
    // 2 MiB pages; fewer write a few scattered 4 KiB pages.
    constexpr std::size_t LARGE_FROM = std::size_t{4} << 20;
    _opaque = LargePages((std::size_t{1} << 24) * sizeof(std::uint32_t), pixels >= LARGE_FROM);
}

// Adds `n` to a colour's count: opaque colours in the table (a count that
// would pass 2^32 − 1 carries its excess to the map), the others in the map.
void PaletteCounter::_count(std::uint32_t colour, std::uint32_t n) {
    if (colour >> 24 == 0xff) {
        std::uint32_t& c = reinterpret_cast<std::uint32_t*>(_opaque.data())[colour & 0xffffffu];
        if (c == 0) _colours.push_back(colour);
        if (c > 0xffffffffu - n) {  // the table keeps 1 (met), the map the rest
            _other[colour] += std::uint64_t{c} + n - 1;
            c = 1;
            return;
        }
        c += n;
        return;
    }
    const auto [it, fresh] = _other.try_emplace(colour, 0);
    if (fresh) _colours.push_back(colour);
    it->second += n;
}

void PaletteCounter::add(const std::uint8_t* data, std::ptrdiff_t linesize, int width, int height) {
    if (width <= 0 || height <= 0 || linesize % 4 != 0 || std::abs(linesize) < std::ptrdiff_t{width} * 4)
        throw MediaError(
            QStringLiteral("palette: a frame of %1x%2 with rows %3 bytes apart").arg(width).arg(height).arg(linesize));
    if (_prev && (width != _width || height != _height))
        throw MediaError(QStringLiteral("palette: a frame of %1x%2 after frames of %3x%4")
                             .arg(width)
                             .arg(height)
                             .arg(_width)
                             .arg(_height));
    // Runs of one colour are counted at once; a run ends before a colour
    // not met yet is added, so colours keep the order they were first met.
    std::uint32_t run_colour = 0;
    std::uint32_t run = 0;
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(data + y * linesize);
        const auto* q = _prev ? reinterpret_cast<const std::uint32_t*>(_prev + y * _prev_linesize) : nullptr;
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = p[x];
            if (q) {
                if (c == q[x]) continue;
                c = q[x];  // the filter counts the previous frame's colour where the two differ
            }
            if (c == run_colour && run && run < 0xffffffffu) {
                ++run;
                continue;
            }
            if (run) _count(run_colour, run);
            run_colour = c;
            run = 1;
        }
    }
    if (run) _count(run_colour, run);
    _prev = data;
    _prev_linesize = linesize;
    _width = width;
    _height = height;
}

std::array<std::uint32_t, 256> PaletteCounter::palette() {
    if (_colours.empty()) throw MediaError(QStringLiteral("palette: no frame was counted"));
    const std::size_t n = _colours.size();
    const auto* table = reinterpret_cast<const std::uint32_t*>(_opaque.data());
    auto count_of = [&](std::uint32_t colour) {
        std::uint64_t c = colour >> 24 == 0xff ? table[colour & 0xffffffu] : 0;
        if (_other.empty()) return c;
        if (const auto it = _other.find(colour); it != _other.end()) c += it->second;
        return c;
    };
    // The filter's order: by bucket, and within a bucket as first met.
    std::vector<std::uint32_t> starts(BUCKETS + 1, 0);
    for (const std::uint32_t c : _colours) ++starts[bucket(c) + 1];
    for (std::uint32_t b = 0; b < BUCKETS; ++b) starts[b + 1] += starts[b];
    // Counts past 2^32 − 1 live in the map (see _count).
    bool wide = false;
    for (const auto& [colour, extra] : _other) wide = wide || count_of(colour) > 0xffffffffu;
    auto release = [this] {
        _opaque = LargePages();
        _other = {};
        _colours = {};
    };

    std::vector<Box> boxes;
    if (wide) {
        std::vector<Ref<std::uint64_t>> refs(n);
        for (const std::uint32_t c : _colours) refs[starts[bucket(c)]++] = {c, count_of(c)};
        release();
        boxes = median_cut(refs, _max_colors - 1);  // one entry is kept for transparency
    } else {
        std::vector<Ref<std::uint32_t>> refs(n);
        for (const std::uint32_t c : _colours) refs[starts[bucket(c)]++] = {c, static_cast<std::uint32_t>(count_of(c))};
        release();
        boxes = median_cut(refs, _max_colors - 1);
    }

    std::vector<std::uint32_t> colours;
    colours.reserve(boxes.size());
    for (const Box& b : boxes) colours.push_back(b.colour);
    std::sort(colours.begin(), colours.end());
    std::array<std::uint32_t, 256> palette{};
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (i < colours.size()) last = colours[i];
        palette[i] = last;
    }
    palette[255] = 0x0000ff00u;  // the transparent entry
    return palette;
}

}  // namespace morvane::render

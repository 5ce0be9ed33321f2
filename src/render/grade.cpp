#include "render/grade.h"

#include "render/grade_lut.h"
#include "render/grade_wide.h"

#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace morvane::render {

namespace {

// One field of the record: its name, where it lives, and its default.
struct Field {
    const char* name;
    int Grade::*int_member;
    double Grade::*real_member;
    double default_value;
};

const std::array<Field, GRADE_FIELDS>& fields() {
    static const std::array<Field, GRADE_FIELDS> table = {{
        {"exposure", &Grade::exposure, nullptr, 0},
        {"contrast", &Grade::contrast, nullptr, 0},
        {"highlight", &Grade::highlight, nullptr, 0},
        {"shadow", &Grade::shadow, nullptr, 0},
        {"temp", &Grade::temp, nullptr, 0},
        {"tint", &Grade::tint, nullptr, 0},
        {"saturation", &Grade::saturation, nullptr, 0},
        {"zoom", &Grade::zoom, nullptr, 100},
        {"off_x", &Grade::off_x, nullptr, 0},
        {"off_y", &Grade::off_y, nullptr, 0},
        {"rotate", &Grade::rotate, nullptr, 0},
        {"crop_l", nullptr, &Grade::crop_l, 0},
        {"crop_r", nullptr, &Grade::crop_r, 0},
        {"crop_t", nullptr, &Grade::crop_t, 0},
        {"crop_b", nullptr, &Grade::crop_b, 0},
    }};
    return table;
}

const Field* find_field(const QString& name) {
    for (const Field& f : fields())
        if (name == QLatin1String(f.name)) return &f;
    return nullptr;
}

double read(const Grade& g, const Field& f) {
    return f.int_member ? static_cast<double>(g.*(f.int_member)) : g.*(f.real_member);
}

// The six tone and balance values that select a set of tables.
using LutKey = std::array<int, 6>;

// The process-wide table cache, used by the GUI thread and export threads.
struct LutCache {
    std::mutex mutex;
    std::map<LutKey, std::shared_ptr<const ColourTables>> entries;  // guarded by mutex
};

LutCache& lut_cache() {
    static LutCache cache;
    return cache;
}

}  // namespace

const std::array<const char*, GRADE_FIELDS>& grade_field_names() {
    static const std::array<const char*, GRADE_FIELDS> names = [] {
        std::array<const char*, GRADE_FIELDS> n{};
        for (int i = 0; i < GRADE_FIELDS; ++i) n[i] = fields()[i].name;
        return n;
    }();
    return names;
}

// ---- Grade ----------------------------------------------------------------

void Grade::reset() {
    const bool trim = trim_to_crop;
    *this = Grade{};
    trim_to_crop = trim;
}

double Grade::default_(const QString& name) {
    const Field* f = find_field(name);
    return f ? f->default_value : 0.0;
}

Grade Grade::copy() const { return *this; }

Grade::Key Grade::key() const {
    Key k{};
    for (int i = 0; i < GRADE_FIELDS; ++i) k[i] = read(*this, fields()[i]);
    k[GRADE_FIELDS] = trims() ? 1.0 : 0.0;
    return k;
}

double Grade::value(const QString& name) const {
    const Field* f = find_field(name);
    return f ? read(*this, *f) : 0.0;
}

bool Grade::set(const QString& name, double v) {
    const Field* f = find_field(name);
    if (!f || !std::isfinite(v)) return false;
    if (f->int_member) {
        const double r = std::clamp(std::nearbyint(v), -1e9, 1e9);
        this->*(f->int_member) = static_cast<int>(r);
    } else {
        this->*(f->real_member) = v;
    }
    return true;
}

Grade::Box Grade::crop_box() const {
    auto edge = [](double v) { return std::clamp(v, 0.0, 95.0) / 100.0; };
    const double left = edge(crop_l), right = edge(crop_r);
    const double top = edge(crop_t), bottom = edge(crop_b);
    return {left, top, std::max(0.05, 1.0 - left - right), std::max(0.05, 1.0 - top - bottom)};
}

void Grade::set_crop_box(double x, double y, double w, double h) {
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    w = std::min(std::max(w, 0.02), 1.0 - x);  // the upper limit wins
    h = std::min(std::max(h, 0.02), 1.0 - y);
    crop_l = std::nearbyint(x * 100.0);
    crop_t = std::nearbyint(y * 100.0);
    crop_r = std::nearbyint((1.0 - x - w) * 100.0);
    crop_b = std::nearbyint((1.0 - y - h) * 100.0);
}

std::pair<int, int> Grade::picture_size(int src_w, int src_h) const {
    if (!trims() || src_w <= 0 || src_h <= 0) return {src_w, src_h};
    const Box b = crop_box();
    return {std::max(1, static_cast<int>(std::nearbyint(b.w * src_w))),
            std::max(1, static_cast<int>(std::nearbyint(b.h * src_h)))};
}

bool Grade::flat_colour() const {
    return exposure == 0 && contrast == 0 && highlight == 0 && shadow == 0 && temp == 0 && tint == 0 && saturation == 0;
}

bool Grade::flat_crop() const { return crop_l == 0 && crop_r == 0 && crop_t == 0 && crop_b == 0; }

bool Grade::flat_geom() const { return zoom == 100 && off_x == 0 && off_y == 0 && rotate == 0 && flat_crop(); }

// ---- lookup tables ----------------------------------------------------------

ColourTables compute_tables(int exposure, int contrast, int highlight, int shadow, int temp, int tint) {
    auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float warm = static_cast<float>(temp) / 100.0f * GRADE_TEMP;
    const float green = -static_cast<float>(tint) / 100.0f * GRADE_TINT;
    // Gains in table order: blue, green, red.
    const std::array<float, 3> gain = {1.0f - warm - green * 0.5f, 1.0f + green, 1.0f + warm - green * 0.5f};
    const float exp_gain = std::exp2(static_cast<float>(exposure) / 100.0f * GRADE_EV);
    const float slope = 1.0f + static_cast<float>(contrast) / 100.0f;
    const float hl = static_cast<float>(highlight) / 100.0f * GRADE_TONE;
    const float sh = static_cast<float>(shadow) / 100.0f * GRADE_TONE;

    ColourTables t;
    for (int i = 0; i < 256; ++i) {
        float x = static_cast<float>(i) / 255.0f;
        if (exposure != 0) x = x * exp_gain;
        if (contrast != 0) x = (x - 0.5f) * slope + 0.5f;
        if (highlight != 0 || shadow != 0) {
            const float c = std::clamp(x, 0.0f, 1.0f);
            if (highlight != 0) x = x + hl * smooth(std::clamp((c - 0.5f) * 2.0f, 0.0f, 1.0f));
            if (shadow != 0) x = x + sh * smooth(std::clamp((0.5f - c) * 2.0f, 0.0f, 1.0f));
        }
        for (int ch = 0; ch < 3; ++ch) {
            const float v = std::clamp(x * gain[ch] * 255.0f + 0.5f, 0.0f, 255.0f);
            t.bgr[ch][i] = static_cast<std::uint8_t>(v);
            t.word[ch][i] = static_cast<std::uint32_t>(t.bgr[ch][i]) << (8 * ch);
        }
    }
    return t;
}

std::shared_ptr<const ColourTables> colour_tables(const Grade& g) {
    const LutKey key = {g.exposure, g.contrast, g.highlight, g.shadow, g.temp, g.tint};
    LutCache& cache = lut_cache();
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) return it->second;
    auto tables = std::make_shared<const ColourTables>(
        compute_tables(g.exposure, g.contrast, g.highlight, g.shadow, g.temp, g.tint));
    if (cache.entries.size() > LUT_CACHE_MAX - 1) cache.entries.clear();
    cache.entries.emplace(key, tables);
    return tables;
}

std::size_t lut_cache_size() {
    LutCache& cache = lut_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void clear_lut_cache() {
    LutCache& cache = lut_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

// ---- the two stages ---------------------------------------------------------

namespace {

// Pixel layouts the colour pass reads directly: byte offsets within a pixel.
constexpr bool LITTLE = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
struct Rgb32Layout {  // Format_RGB32: the word 0xAARRGGBB
    static constexpr int step = 4, b = LITTLE ? 0 : 3, g = LITTLE ? 1 : 2, r = LITTLE ? 2 : 1, fourth = LITTLE ? 3 : 0;
};
struct Rgb888Layout {  // Format_RGB888: the bytes red, green, blue
    static constexpr int step = 3, b = 2, g = 1, r = 0, fourth = -1;
};

// Recolours h rows of w pixels from src (layout L) into Format_RGB32 rows at
// dst. Rows are addressed by their bytes per line, never by width * 4; src
// and dst may be the same buffer.
template <class L, bool Tables, bool Mix>
void colour_rows(const uchar* src, qsizetype src_bpl, uchar* dst, qsizetype dst_bpl, int w, int h,
                 const ColourTables& t, float amount) {
    const std::uint32_t* wb = t.word[0].data();
    const std::uint32_t* wg = t.word[1].data();
    const std::uint32_t* wr = t.word[2].data();
    // The fourth byte is carried over untouched (opaque for 24-bit sources).
    auto fourth = [](const uchar* s) -> quint32 {
        if constexpr (L::fourth >= 0)
            return quint32(s[L::fourth]) << 24;
        else
            return 0xff000000u;
    };
    for (int y = 0; y < h; ++y) {
        const uchar* s = src + y * src_bpl;
        auto* d = reinterpret_cast<quint32*>(dst + y * dst_bpl);
        if constexpr (!Mix && L::step == 4) {
            // Eight pixels at a time where the processor can, the rest here;
            // a 32-bit pixel is read as one word (0xAARRGGBB in native order).
            const auto* sw = reinterpret_cast<const quint32*>(s);
            for (int x = wide::lookup_row(s, L::step, d, w, wb, wg, wr); x < w; ++x) {
                const quint32 p = sw[x];
                d[x] = wb[p & 0xffu] | wg[(p >> 8) & 0xffu] | wr[(p >> 16) & 0xffu] | (p & 0xff000000u);
            }
        } else if constexpr (!Mix) {
            const int done = wide::lookup_row(s, L::step, d, w, wb, wg, wr);
            s += static_cast<qsizetype>(done) * L::step;
            for (int x = done; x < w; ++x, s += L::step) d[x] = wb[s[L::b]] | wg[s[L::g]] | wr[s[L::r]] | fourth(s);
        } else {
            // Saturation in runs of CHUNK pixels: gather the channels (after
            // the tables), mix them in a loop the compiler can vectorise, then
            // pack. Each pixel's arithmetic is the same single-precision
            // sequence as one pixel at a time.
            constexpr int CHUNK = 64;
            alignas(16) float fr[CHUNK], fg[CHUNK], fb[CHUNK];
            alignas(16) std::int32_t ir[CHUNK], ig[CHUNK], ib[CHUNK];
            for (int x0 = 0; x0 < w; x0 += CHUNK) {
                const int n = std::min(CHUNK, w - x0);
                const uchar* p = s + static_cast<qsizetype>(x0) * L::step;
                for (int i = 0; i < n; ++i, p += L::step) {
                    if constexpr (Tables) {
                        fr[i] = static_cast<float>(wr[p[L::r]] >> 16);
                        fg[i] = static_cast<float>(wg[p[L::g]] >> 8);
                        fb[i] = static_cast<float>(wb[p[L::b]]);
                    } else {
                        fr[i] = p[L::r];
                        fg[i] = p[L::g];
                        fb[i] = p[L::b];
                    }
                }
                for (int i = n; i < CHUNK; ++i) fr[i] = fg[i] = fb[i] = 0.0f;
                for (int i = 0; i < CHUNK; ++i) {
                    const float luma = 0.2126f * fr[i] + 0.7152f * fg[i] + 0.0722f * fb[i];
                    auto mix = [luma, amount](float c) {
                        float v = luma + (c - luma) * amount;
                        v = v > 0.0f ? v : 0.0f;
                        v = v < 255.0f ? v : 255.0f;
                        return static_cast<std::int32_t>(v);  // fraction dropped
                    };
                    ir[i] = mix(fr[i]);
                    ig[i] = mix(fg[i]);
                    ib[i] = mix(fb[i]);
                }
                p = s + static_cast<qsizetype>(x0) * L::step;
                for (int i = 0; i < n; ++i, p += L::step)
                    d[x0 + i] = fourth(p) | (quint32(ir[i]) << 16) | (quint32(ig[i]) << 8) | quint32(ib[i]);
            }
        }
    }
}

template <class L>
void colour_pass(const uchar* src, qsizetype src_bpl, uchar* dst, qsizetype dst_bpl, int w, int h,
                 const ColourTables& t, bool tables, bool mix, float amount) {
    if (tables && mix)
        colour_rows<L, true, true>(src, src_bpl, dst, dst_bpl, w, h, t, amount);
    else if (tables)
        colour_rows<L, true, false>(src, src_bpl, dst, dst_bpl, w, h, t, amount);
    else
        colour_rows<L, false, true>(src, src_bpl, dst, dst_bpl, w, h, t, amount);
}

}  // namespace

QImage paint_colour(const QImage& image, const Grade& grade) {
    if (grade.flat_colour() || image.isNull()) return image;

    // A Format_RGB32 result. RGB32 and RGB888 sources are read in place and
    // written into a fresh image (one pass, no separate copy); any other
    // format is converted first and then recoloured in place.
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888;
    QImage out = direct ? QImage(image.size(), QImage::Format_RGB32) : image.convertToFormat(QImage::Format_RGB32);
    if (out.isNull()) return out;
    uchar* dst = out.bits();
    const qsizetype dst_bpl = out.bytesPerLine();
    const uchar* src = direct ? image.constBits() : dst;
    const qsizetype src_bpl = direct ? image.bytesPerLine() : dst_bpl;
    out.setDevicePixelRatio(image.devicePixelRatio());

    const auto tables = colour_tables(grade);
    const bool use_tables = grade.exposure != 0 || grade.contrast != 0 || grade.highlight != 0 || grade.shadow != 0 ||
                            grade.temp != 0 || grade.tint != 0;
    const bool mix = grade.saturation != 0;
    const float amount = 1.0f + static_cast<float>(grade.saturation) / 100.0f;
    if (image.format() == QImage::Format_RGB888)
        colour_pass<Rgb888Layout>(src, src_bpl, dst, dst_bpl, out.width(), out.height(), *tables, use_tables, mix,
                                  amount);
    else
        colour_pass<Rgb32Layout>(src, src_bpl, dst, dst_bpl, out.width(), out.height(), *tables, use_tables, mix,
                                 amount);
    return out;
}

QImage paint_geom(const QImage& image, const Grade& grade, int out_w, int out_h) {
    if (image.isNull()) return image;
    const double sw = image.width(), sh = image.height();
    const Grade::Box box = grade.crop_box();
    const bool trim = grade.trims();
    if (out_w <= 0 || out_h <= 0) std::tie(out_w, out_h) = grade.picture_size(image.width(), image.height());
    if (grade.flat_geom() && out_w == image.width() && out_h == image.height()) return image;
    QImage out(out_w, out_h, QImage::Format_RGB32);
    if (out.isNull()) return out;
    out.fill(QColor(0, 0, 0));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (trim) {
        // The output is the crop window of a whole frame laid out at the
        // source's size and stretched to the output as a scaler would (the
        // window's even-sided size may differ from its shape by a fraction
        // of a pixel, which must not leave a dark edge).
        const double frame_w = out_w / box.w, frame_h = out_h / box.h;
        p.translate(-box.x * frame_w, -box.y * frame_h);
        p.scale(frame_w / sw, frame_h / sh);
        p.translate(sw / 2.0 + grade.off_x / 100.0 * sw, sh / 2.0 + grade.off_y / 100.0 * sh);
        if (grade.rotate != 0) p.rotate(grade.rotate);
        p.scale(grade.zoom / 100.0, grade.zoom / 100.0);
    } else {
        const double cx0 = box.x * sw, cy0 = box.y * sh;
        const double cw = std::max(1.0, box.w * sw), ch = std::max(1.0, box.h * sh);
        const double fit = out_w / sw;  // one uniform scale from source to output
        // The crop window is fixed in the output frame: it does not turn,
        // zoom or move with the picture.
        p.setClipRect(QRectF(cx0 * fit, cy0 * fit, cw * fit, ch * out_h / sh));
        p.translate(out_w / 2.0 + grade.off_x / 100.0 * sw * fit, out_h / 2.0 + grade.off_y / 100.0 * sh * fit);
        if (grade.rotate != 0) p.rotate(grade.rotate);
        const double scale = fit * grade.zoom / 100.0;
        p.scale(scale, scale);
    }
    p.translate(-sw / 2.0, -sh / 2.0);
    // Qt's smooth-transform fast paths read 32-bit pixels: widening a 24-bit
    // frame once first is cheaper than the painter's per-sample conversion.
    if (image.format() == QImage::Format_RGB888)
        p.drawImage(QRectF(0, 0, sw, sh), image.convertToFormat(QImage::Format_RGB32));
    else
        p.drawImage(QRectF(0, 0, sw, sh), image);
    p.end();
    return out;
}

QImage render(const QImage& image, const Grade& grade, int out_w, int out_h) {
    if (grade.flat()) return image;
    return paint_colour(paint_geom(image, grade, out_w, out_h), grade);
}

}  // namespace morvane::render

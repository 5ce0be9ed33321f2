#include "media/orient.h"

#include "common/ffmpeg.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QTransform>
#include <cmath>
#include <cstring>

namespace morvane::media {

namespace {

int quarter_turns(double degrees_clockwise) {
    if (!std::isfinite(degrees_clockwise)) return 0;
    const long q = std::lround(degrees_clockwise / 90.0) % 4;
    return static_cast<int>(q < 0 ? q + 4 : q);
}

}  // namespace

Orientation orientation_from_matrix(const std::int32_t m[9]) {
    // av_display_rotation_get answers the angle counter-clockwise; NaN when
    // the matrix has no scale.
    const double ccw = av_display_rotation_get(m);
    if (std::isnan(ccw)) return {};
    const int q = quarter_turns(-ccw);
    const double det = double(m[0]) * double(m[4]) - double(m[1]) * double(m[3]);
    if (det >= 0) return {q, false};
    // Mirrored. The angle read off a mirrored matrix is that of its first
    // column: a left-right flip reads as half a turn, an upside-down flip
    // (half a turn, then a left-right flip) as none.
    static constexpr int mirrored_turns[4] = {2, 1, 0, 3};
    return {mirrored_turns[q], true};
}

Orientation orientation_from_tag(const QString& degrees) {
    bool ok = false;
    const double d = degrees.trimmed().toDouble(&ok);
    if (!ok) return {};
    return {quarter_turns(d), false};
}

Orientation orientation_of(const AVStream* st) {
    if (!st) return {};
    size_t size = 0;
    const std::uint8_t* sd = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (sd && size >= 9 * sizeof(std::int32_t)) {
        std::int32_t m[9];
        std::memcpy(m, sd, sizeof m);
        return orientation_from_matrix(m);
    }
    if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "rotate", nullptr, 0))
        return orientation_from_tag(QString::fromUtf8(e->value));
    return {};
}

QImage turn_upright(const QImage& image, Orientation o) {
    if (o.upright() || image.isNull()) return image;
    QImage out;
    switch (o.turns) {
    case 0: return image.mirrored(true, false);                       // mirror only
    case 2: return o.mirror ? image.mirrored(false, true) : image.mirrored(true, true);
    default:
        out = image.transformed(QTransform().rotate(o.turns * 90.0));
        if (o.mirror) out = out.mirrored(true, false);
    }
    if (out.format() != image.format()) out.convertTo(image.format());
    return out;
}

QString orientation_filters(Orientation o) {
    // transpose's directions: clock = a quarter turn; cclock = three; the
    // _flip forms add an upside-down flip, which after the turn equals a
    // left-right flip after the opposite turn.
    switch (o.turns * 2 + (o.mirror ? 1 : 0)) {
    case 1: return QStringLiteral("hflip");
    case 2: return QStringLiteral("transpose=clock");
    case 3: return QStringLiteral("transpose=cclock_flip");
    case 4: return QStringLiteral("hflip,vflip");
    case 5: return QStringLiteral("vflip");
    case 6: return QStringLiteral("transpose=cclock");
    case 7: return QStringLiteral("transpose=clock_flip");
    default: return {};
    }
}

}  // namespace morvane::media

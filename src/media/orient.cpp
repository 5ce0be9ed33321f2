#include "media/orient.h"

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
        case 0:
            return image.mirrored(true, false);  // mirror only
        case 2:
            return o.mirror ? image.mirrored(false, true) : image.mirrored(true, true);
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
        case 1:
            return QStringLiteral("hflip");
        case 2:
            return QStringLiteral("transpose=clock");
        case 3:
            return QStringLiteral("transpose=cclock_flip");
        case 4:
            return QStringLiteral("hflip,vflip");
        case 5:
            return QStringLiteral("vflip");
        case 6:
            return QStringLiteral("transpose=cclock");
        case 7:
            return QStringLiteral("transpose=clock_flip");
        default:
            return {};
    }
}

AVFilterContext* add_orientation(AVFilterGraph* graph, AVFilterContext* last, Orientation o) {
    const QString chain = orientation_filters(o);
    if (chain.isEmpty()) return last;
    int n = 0;
    for (const QString& step : chain.split(QLatin1Char(','))) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        const QByteArray filter = name.toLatin1();
        const QByteArray args = step.section(QLatin1Char('='), 1).toLatin1();
        const QByteArray label = QStringLiteral("upright%1").arg(n++).toLatin1();
        const AVFilter* f = avfilter_get_by_name(filter.constData());
        if (!f) throw MediaError(QStringLiteral("filter %1 is missing").arg(name));
        AVFilterContext* ctx = nullptr;
        av::check(avfilter_graph_create_filter(&ctx, f, label.constData(), args.isEmpty() ? nullptr : args.constData(),
                                               nullptr, graph),
                  filter.constData());
        av::check(avfilter_link(last, 0, ctx, 0), "link");
        last = ctx;
    }
    return last;
}

void orientation_matrix(Orientation o, std::int32_t m[9]) {
    // A turn of `turns` quarter turns clockwise; mirrored: its first column
    // negated (see orientation_from_matrix).
    static constexpr int cos_q[4] = {1, 0, -1, 0};
    static constexpr int sin_q[4] = {0, 1, 0, -1};
    const int t = ((o.turns % 4) + 4) % 4;
    const int c = cos_q[t], s = sin_q[t];
    const int values[9] = {o.mirror ? -c : c, s, 0, o.mirror ? s : -s, c, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i) m[i] = values[i] * 65536;
    m[8] = 1 << 30;
}

QImage upright_rgb(const AVFrame* frame, QSize out, Orientation o, av::SwsPtr& cache, RgbPool* pool, int sws_flags) {
    const QSize stored = out.isEmpty() ? QSize() : o.display_size(out);  // swapped back for a quarter turn
    QImage img = pool ? frame_to_rgb(frame, stored.width(), stored.height(), cache, *pool, sws_flags)
                      : frame_to_rgb(frame, stored.width(), stored.height(), cache, sws_flags);
    return turn_upright(img, o);
}

}  // namespace morvane::media

// Draws the five PNG icon masks (white on transparent, 96 x 96) into a folder:
//   morvane_make_masks src/look/assets
// The masks are committed; run this again only to change their artwork.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cmath>
#include <functional>

namespace {

constexpr int SIDE = 96;  // pixels; the artwork is laid out on a 24-unit grid

// Round caps and joins soften line ends and corners; the white colour gives the
// white-on-transparent masks.
QPen pen(double w) { return QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// The loop: two arcs with arrow heads chasing each other round a rounded box.
QPainterPath loop_path() {
    QPainterPath p;
    // The second arc and its head mirror the first through the centre (12, 12): for example, (4.5,
    // 11.5) maps to (19.5, 12.5) and the head tip (18.8, 6) maps to (5.2, 18).
    p.moveTo(4.5, 11.5);
    p.lineTo(4.5, 9.5);
    p.cubicTo(4.5, 7.6, 5.9, 6, 8, 6);
    p.lineTo(18.8, 6);
    // Each moveTo starts a separate subpath, so the arrow heads are stroked as their own strokes
    // and are not joined to the arcs.
    p.moveTo(15.8, 3);
    p.lineTo(18.8, 6);
    p.lineTo(15.8, 9);
    p.moveTo(19.5, 12.5);
    p.lineTo(19.5, 14.5);
    p.cubicTo(19.5, 16.4, 18.1, 18, 16, 18);
    p.lineTo(5.2, 18);
    p.moveTo(8.2, 15);
    p.lineTo(5.2, 18);
    p.lineTo(8.2, 21);
    return p;
}

QPainterPath star_path() {
    QPolygonF pts;
    const double cx = 12, cy = 12.6, outer = 9.6, inner = 4.2;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up at -π/2, since y grows downward, and steps 36°; even i use the outer
        // radius, so the 10 points give 5 tips.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        pts << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    QPainterPath p;
    p.addPolygon(pts);
    p.closeSubpath();
    return p;
}

void draw_loop(QPainter& p) { p.strokePath(loop_path(), pen(1.9)); }

void draw_loop_on(QPainter& p) {
    QPainterPath box;
    box.addRoundedRect(QRectF(1, 1, 22, 22), 5.5, 5.5);
    p.fillPath(box, Qt::white);
    // The Clear mode erases the loop's strokes out of the filled box, so the loop shows as a
    // transparent cut-out.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Scales by 0.74 about the centre (12, 12); the 2.5 pen then draws about 1.85 units wide.
    p.translate(12, 12);
    p.scale(0.74, 0.74);
    p.translate(-12, -12);
    p.strokePath(loop_path(), pen(2.5));
}

void draw_star(QPainter& p) { p.strokePath(star_path(), pen(1.7)); }

void draw_star_on(QPainter& p) {
    // Stroking over the fill rounds the tips with the pen's joins, so the shape matches the
    // outline-only star.
    p.fillPath(star_path(), Qt::white);
    p.strokePath(star_path(), pen(1.7));
}

void draw_file_update(QPainter& p) {
    QPainterPath doc;
    doc.moveTo(5.5, 4.5);
    doc.cubicTo(5.5, 3.7, 6.2, 3, 7, 3);
    doc.lineTo(13.5, 3);
    doc.lineTo(18.5, 8);
    doc.lineTo(18.5, 19.5);
    doc.cubicTo(18.5, 20.3, 17.8, 21, 17, 21);
    doc.lineTo(7, 21);
    doc.cubicTo(6.2, 21, 5.5, 20.3, 5.5, 19.5);
    doc.closeSubpath();
    p.strokePath(doc, pen(1.6));
    QPainterPath fold;
    fold.moveTo(13.5, 3);
    fold.lineTo(13.5, 8);
    fold.lineTo(18.5, 8);
    p.strokePath(fold, pen(1.6));
    QPainterPath mark;
    mark.moveTo(12, 17.5);
    mark.lineTo(12, 11);
    mark.moveTo(9.3, 13.7);
    mark.lineTo(12, 11);
    mark.lineTo(14.7, 13.7);
    p.strokePath(mark, pen(1.7));
}

bool write(const QDir& dir, const QString& name, const std::function<void(QPainter&)>& draw) {
    QImage img(SIDE, SIDE, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(SIDE / 24.0, SIDE / 24.0);
        draw(p);
    }
    return img.save(dir.filePath(name), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // Exits with 2 on bad usage and with 1 on file errors.
    if (argc != 2) {
        err << "usage: morvane_make_masks FOLDER\n";
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    const std::pair<const char*, std::function<void(QPainter&)>> masks[] = {
        {"loop.png", draw_loop},       {"loop_on.png", draw_loop_on},         {"star.png", draw_star},
        {"star_on.png", draw_star_on}, {"file_update.png", draw_file_update},
    };
    // Stops at the first failure; masks already written stay on disk.
    for (const auto& [name, draw] : masks) {
        if (!write(dir, QString::fromLatin1(name), draw)) {
            err << "cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}

// Renders every icon kind in a few colours and sizes, and a sample of each
// shared widget in its states, to one PNG sheet for a look by eye:
//   QT_QPA_PLATFORM=offscreen morvane_sheet sheet.png
#include "look/icons.h"
#include "look/icons_svg.h"
#include "look/theme.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextStream>

using namespace morvane;

namespace {

const QStringList KINDS{
    "play", "pause", "loop", "step_back", "step_fwd", "jump_start", "jump_end", "prev_issue",
    "next_issue", "tri_left", "tri_right", "reverse", "mark_in", "mark_out", "fullscreen", "gear",
    "camera", "eye", "eye_off", "marker", "pen", "tr_cross", "tr_additive", "tr_blur", "lock",
    "lock_open", "arrow", "blade", "applogo", "plus", "heart", "star", "clock", "info",
    "export_box", "grid", "globe", "sliders", "search", "filter", "sort", "more", "chevron_left",
    "chevron_right", "chevron_down", "panel", "panel_left", "trash", "ai_badge", "view_single",
    "view_split", "download", "folder", "rescan", "warn", "undo", "redo", "copy", "wand", "send",
    "file_update"};

// Icons: one row per kind; columns: sizes 16, 20, 24 and 48 in TEXT_DIM, then
// TEXT, ACCENT, AI and filled, on the window ground.
QImage icon_sheet() {
    const int row_h = 56, name_w = 110;
    const int sizes[] = {16, 20, 24, 48};
    const int cols = 2 * int(std::size(sizes)) + 4;
    const int per_col = (KINDS.size() + 1) / 2;
    const int block_w = name_w + cols * 56;
    QImage img(2 * block_w + 20, per_col * row_h + 10, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(1);
    img.fill(QColor(look::BG));
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    for (int i = 0; i < KINDS.size(); ++i) {
        const QString& kind = KINDS[i];
        const int x0 = (i / per_col) * (block_w + 20) + 5;
        const int y0 = (i % per_col) * row_h + 5;
        p.setPen(QColor(look::TEXT_FAINT));
        p.drawText(QRect(x0, y0, name_w, row_h), Qt::AlignVCenter | Qt::AlignLeft, kind);
        int x = x0 + name_w;
        auto put = [&](const QPixmap& pm, const QColor& ground) {
            const QSizeF s = pm.deviceIndependentSize();
            p.fillRect(QRect(x, y0 + 2, 52, 52), ground);
            p.drawPixmap(QPointF(x + (52 - s.width()) / 2, y0 + 2 + (52 - s.height()) / 2), pm);
            x += 56;
        };
        for (int s : sizes) put(look::pixmap(kind, look::TEXT_DIM, s), QColor(look::BG));
        for (int s : sizes) put(look::pixmap(kind, look::TEXT, s), QColor(look::PANEL));
        put(look::pixmap(kind, look::ACCENT, 24), QColor(look::BG));
        put(look::pixmap(kind, look::AI, 24), QColor(look::BG));
        put(look::pixmap(kind, look::TEXT, 24, true), QColor(look::BG));
        put(look::pixmap(kind, look::TEXT, 24, false, 3.0), QColor(look::TOOLBAR));
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: morvane_sheet OUT.png\n";
        return 2;
    }
    const QImage icons = icon_sheet();
    QImage sheet(icons.width(), icons.height() + 200, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(look::BG));
    {
        QPainter p(&sheet);
        p.drawImage(0, 0, icons);
        int x = 10;
        for (int s : {16, 31, 56, 64, 128}) {
            p.drawPixmap(x, icons.height() + 20, look::app_logo(s));
            x += s + 20;
        }
    }
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        err << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

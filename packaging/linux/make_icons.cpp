// Draws the application logo into a hicolor icon tree for the desktop:
// OUT/<n>x<n>/apps/<id>.png for every size the desktop asks for.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "look/icons.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR ICON_NAME\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // The logo is drawn at a higher density; the icon file holds exactly
        // size x size pixels.
        QImage img =
            morvane::look::app_logo(size).toImage().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img.setDevicePixelRatio(1.0);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) || !img.save(QStringLiteral("%1/%2.png").arg(dir, name))) {
            std::fprintf(stderr, "cannot write the %dx%d icon into %s\n", size, size, qPrintable(dir));
            return 1;
        }
    }
    return 0;
}

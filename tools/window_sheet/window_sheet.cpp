// Builds the real main window offscreen at its initial size, brings it into a
// named state and writes what it paints to a PNG, for a look by eye:
//   QT_QPA_PLATFORM=offscreen morvane_window_sheet empty window.png
// States: empty (as it opens), status (status chip busy and a long clip
// name), overlays (a toast and the progress pill), columns (every right-hand
// column shown), narrow (the minimum size), board (the clip board alone
// with four GIFs and the first tile's action strip open).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <functional>
#include <map>

#include "look/theme.h"
#include "settings/settings.h"
#include "ui/app/chrome.h"
#include "render/encoder.h"
#include "ui/app/board_flow.h"
#include "ui/app/mainwindow.h"
#include "ui/app/overlays.h"
#include "ui/app/startup.h"
#include "ui/board/board.h"
#include "ui/board/tile.h"

using morvane::ui::MainWindow;

// The clip board alone: GIFs made from the repository's clips, recorded on the
// board and shown; the first tile's action strip is open.
void show_board(MainWindow& w) {
    const QString cache = morvane::settings::folders().CACHE_DIR;
    QDir().mkpath(cache);
    const struct {
        const char* src;
        int width, height;
        double start;  // past a black opening
    } clips[] = {{"h264_480x360_1s.mp4", 320, 240, 0.0},
                 {"mpeg4_960x400.avi", 480, 200, 2.5},
                 {"h264_1080x720_30f.mp4", 360, 240, 0.0},
                 {"vp9_161x121_odd.webm", 160, 120, 0.0}};
    for (const auto& c : clips) {
        morvane::render::Settings st;
        st.fps = 10;
        st.width = c.width;
        st.height = c.height;
        const QString src = QDir(QStringLiteral(MORVANE_SHEET_MEDIA)).filePath(QString::fromLatin1(c.src));
        const QString dst = QDir(cache).filePath(QFileInfo(src).completeBaseName() + QStringLiteral(".gif"));
        morvane::render::ExportThread job(src, dst, c.start, 1.0, st);
        job.run();
        w.board().add_clip(dst, QStringLiteral("%1p · 10 fps · 1,0 s").arg(c.height));
    }
    w.chrome().side_toggle->setChecked(false);
    w.board()._open_board();
    QTest::qWait(400);  // the column slides in
    const auto& tiles = w.board().panel()->tiles();
    if (!tiles.empty()) QTest::mouseClick(tiles.front()->thumb(), Qt::RightButton);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const std::map<QString, std::function<void(MainWindow&)>> states{
        {QStringLiteral("empty"), [](MainWindow&) {}},
        {QStringLiteral("status"),
         [](MainWindow& w) {
             w.set_status(QStringLiteral("Reading the file…"), QStringLiteral("busy"));
             w.session().clip_name = QStringLiteral("A very long holiday clip name recorded on the beach at dusk, "
                                                    "second camera, final cut.mp4");
             w._place_overlay();
         }},
        {QStringLiteral("overlays"),
         [](MainWindow& w) {
             w.toast(QStringLiteral("GIF copied, paste it anywhere now"), 60000);
             w.overlays()._bat_pill(QStringLiteral("Processing"), QStringLiteral("42%"));
         }},
        {QStringLiteral("columns"),
         [](MainWindow& w) {
             w.chrome().grade_toggle->setChecked(true);
             w.chrome().board_toggle->setChecked(true);
         }},
        {QStringLiteral("narrow"), [](MainWindow& w) { w.resize(w.minimumSize()); }},
        {QStringLiteral("board"), [](MainWindow& w) { show_board(w); }},
    };
    if (args.size() != 3 || !states.count(args[1])) {
        QTextStream(stderr) << "usage: morvane_window_sheet empty|status|overlays|columns|narrow|board out.png\n";
        return 2;
    }
    app.setStyleSheet(morvane::look::QSS() + morvane::look::_combo_arrow_qss());
    app.setFont(morvane::ui::app_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont)));
    morvane::settings::ensure_dirs();
    MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return 1;
    QTest::qWait(50);  // the 0 ms layout jobs
    states.at(args[1])(w);
    QTest::qWait(50);
    const QImage img = w.grab().toImage();
    if (img.isNull() || !img.save(args[2])) {
        QTextStream(stderr) << "could not write " << args[2] << "\n";
        return 1;
    }
    QTextStream(stdout) << args[2] << " " << img.width() << "x" << img.height() << "\n";
    return 0;
}

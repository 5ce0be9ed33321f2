// Builds the real main window offscreen at its initial size, brings it into a
// named state and writes what it paints to a PNG, for a look by eye:
//   QT_QPA_PLATFORM=offscreen morvane_window_sheet empty window.png
// States: empty (as it opens), status (status chip busy and a long clip
// name), overlays (a toast and the progress pill), columns (every right-hand
// column shown), columns-export (the same with the export column's numbers), narrow (the minimum size), narrow-columns
// (the minimum size with every column and the numbers), board (the clip board alone with four GIFs and the first tile's
// action strip open), adjust (the adjust column alone with a picture, a few adjustments and the crop box on the view),
// slide-out and slide-in (the right-hand column a quarter into its slide), prefs-<page> (the preferences dialog on the
// page preset, out, language, update or about), update-ask (the install question of a newer release, with bilingual
// notes), export and export-busy (the settings column with a clip's numbers, at rest and with the buttons and pill of a
// running render), export-measured (a measured estimate over the warning size), menu-edit and menu-view (that menu of
// the bar opened, with its keys), cache-notice and cache-budget (the toasts of a full disk and of a proxy over the
// cache budget). The interface language follows the system's: LANG=vi_VN.UTF-8 or LANG=en_US.UTF-8 with a throwaway
// HOME shows either. On the offscreen platform the window opens on one screen of 1920×1080 as the program would;
// "--screen WxH[@ratio]" before the state gives another, in device pixels at that device pixel ratio, e.g. --screen
// 1366x768 or
// --screen 2560x1440@2 (a HiDPI screen of 1280×720 logical pixels).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QVariantAnimation>
#include <cstdio>
#include <functional>
#include <map>

#include <QMenu>
#include <QMenuBar>

#include "fixtures/fixtures.h"
#include "look/theme.h"
#include "render/encoder.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/app/adjust_column.h"
#include "ui/app/board_flow.h"
#include "ui/app/chrome.h"
#include "ui/app/columns.h"
#include "ui/app/mainwindow.h"
#include "ui/app/media_feed.h"
#include "ui/app/menus.h"
#include "ui/app/overlays.h"
#include "ui/app/playback.h"
#include "ui/app/prefs_dialog.h"
#include "ui/app/settings_column.h"
#include "ui/app/startup.h"
#include "ui/app/trim_history.h"
#include "ui/app/update_flow.h"
#include "ui/board/board.h"
#include "ui/board/tile.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/timeline.h"
#include "ui/widgets/value_controls.h"
#include "ui/widgets/video_view.h"

using morvane::ui::MainWindow;

namespace {

// A window the state opened that is painted in place of the main window.
QPointer<QWidget> g_shown;

// A menu of the bar, opened under its title.
void show_menu(MainWindow& w, QMenu* menu) {
    w.menuBar()->setActiveAction(menu->menuAction());
    QTest::qWait(50);
    g_shown = menu;
}

void show_prefs_page(MainWindow& w, const QString& page) {
    auto* d = w.make_prefs().release();
    d->show_page(page);
    d->show();
    g_shown = d;
}

// The question a newer release asks on a copy that can replace itself.
void show_update_question(MainWindow& w) {
    QString text;
    auto old = morvane::ui::set_alert_hook([&](QWidget*, const QString& t, bool) {
        text = t;
        return false;
    });
    w.updates().hooks.enabled = [] { return true; };
    w.updates().hooks.translocated = [] { return false; };
    morvane::update::Release r;
    r.version = QStringLiteral("3.8");
    r.notes = QStringLiteral(
        "**Có gì mới**\n\n- Xuất GIF nhanh hơn\n- Sửa lỗi kéo thả\n\n---\n\n**What's new**\n\n"
        "- Faster GIF export\n- Drag and drop fixed\n\n\n\nThanks for the reports.");
    w.updates()._on_update_result(r, QString(), true);
    morvane::ui::set_alert_hook(old);
    auto box = morvane::ui::_alert_box(&w, text, true);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    g_shown = box.release();
}

// A colourful still for the video view: sky, sun, ground and a grey ramp.
QImage test_card() {
    QImage img(1280, 720, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 460);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 170, 120));
    p.fillRect(0, 0, 1280, 460, sky);
    p.fillRect(0, 460, 1280, 260, QColor(60, 110, 60));
    p.setBrush(QColor(255, 220, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(900, 300), 90, 90);
    for (int i = 0; i < 16; ++i) p.fillRect(80 + i * 70, 600, 70, 70, QColor::fromHsv(0, 0, i * 17));
    return img;
}

// Runs the right-hand column's slide, if any, to `ms` of its length.
void slide_to(MainWindow& w, int ms) {
    QVariantAnimation* a = w.columns().slide();
    if (!a) return;
    a->setCurrentTime(ms);
    if (ms < a->duration()) a->pause();  // held there for the picture
}

// The adjust column alone, a few adjustments and the crop box on the view.
void show_adjust(MainWindow& w) {
    using morvane::ui::Columns;
    w.chrome().grade_toggle->setChecked(true);
    slide_to(w, Columns::TRUOT_MS);
    w.chrome().side_toggle->setChecked(false);
    w.session().info = morvane::media::MediaInfo{};
    w.session().st.width = 960;
    w.session().st.height = 540;
    w.video_view()->set_image(test_card());
    morvane::ui::AdjustColumn* a = &w.adjust_column();
    for (const auto& [f, v] :
         {std::pair{"exposure", 20}, {"saturation", 35}, {"temp", -15}, {"crop_l", 12}, {"crop_r", 8}, {"crop_t", 10}})
        a->_grade_set(QString::fromLatin1(f), v);
    a->_grade_ve();
    a->chk_crop->setChecked(true);
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
}

}  // namespace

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

// The settings column with a clip's numbers in the session (no file behind
// them): 1920×1080 at 25 fps, IN 50 to OUT 124, 150 % and reversed; `busy`
// shows the buttons' running form and the pill as during a render.
void show_export(MainWindow& w, bool busy) {
    morvane::ui::ClipSession& s = w.session();
    morvane::media::MediaInfo info;
    info.path = QStringLiteral("/videos/holiday.mp4");
    info.name = QStringLiteral("holiday.mp4");
    info.width = info.coded_width = 1920;
    info.height = info.coded_height = 1080;
    info.fps = 25;
    s.info = info;
    s.total = 250;
    s.reset_range();
    s.clip_name = info.name;
    s.st.speed = 1.5;
    s.st.reverse = true;
    w.timeline()->set_clip(250, 25, info.aspect());
    w.history().set_range(50, 124);
    auto* col = &w.settings_column();
    col->_fill_dim_combo();
    col->_pick_preset(QStringLiteral("hd"));
    if (busy) {
        col->_dat_nut_chay(true);
        w.overlays()._bat_pill(morvane::i18n::t("pill.working"), QStringLiteral("42%"));
    }
}

// The export column with a clip's numbers and the keyboard's focus on `target`.
void show_focus(MainWindow& w, QWidget* target) {
    show_export(w, false);
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) std::fprintf(stderr, "the window did not become active\n");
    target->setFocus(Qt::TabFocusReason);
    QTest::qWait(50);
}

// "WxH" or "WxH@ratio" into its three numbers; false when it is neither.
bool parse_screen(const char* text, int& width, int& height, double& ratio) {
    const QStringList parts = QString::fromLocal8Bit(text).split(QLatin1Char('@'));
    const QStringList wh = parts[0].split(QLatin1Char('x'));
    bool ok_w = false, ok_h = false, ok_r = true;
    if (wh.size() != 2 || parts.size() > 2) return false;
    width = wh[0].toInt(&ok_w);
    height = wh[1].toInt(&ok_h);
    ratio = parts.size() == 2 ? parts[1].toDouble(&ok_r) : 1.0;
    return ok_w && ok_h && ok_r && width > 0 && height > 0 && ratio > 0;
}

int main(int argc, char** argv) {
    int screen_w = 1920, screen_h = 1080;
    double ratio = 1.0;
    if (argc >= 3 && QByteArray(argv[1]) == "--screen") {
        if (!parse_screen(argv[2], screen_w, screen_h, ratio)) {
            std::fprintf(stderr, "--screen wants WxH or WxH@ratio, not %s\n", argv[2]);
            return 2;
        }
        for (int i = 3; i <= argc; ++i) argv[i - 2] = argv[i];  // argv[argc] is the null end
        argc -= 2;
    }
    fixtures::offscreen_screen(screen_w, screen_h, ratio);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const std::map<QString, std::function<void(MainWindow&)>> states{
        {QStringLiteral("empty"), [](MainWindow&) {}},
        {QStringLiteral("clip"),
         [](MainWindow& w) {
             // A clip of the repository's media open at its frame 14.
             w.load(QDir(QStringLiteral(MORVANE_SHEET_MEDIA)).filePath(QStringLiteral("h264_1080x720_30f.mp4")));
             if (!QTest::qWaitFor([&] { return w.session().open() && !w.video_view()->raw().isNull(); }, 30000))
                 std::fprintf(stderr, "the clip did not open in 30 s\n");
             w.playback().seek(14);
             QTest::qWait(500);
         }},
        {QStringLiteral("status"),
         [](MainWindow& w) {
             w.set_status(QStringLiteral("Reading the file…"), QStringLiteral("busy"));
             w.session().clip_name = QStringLiteral(
                 "A very long holiday clip name recorded on the beach at dusk, "
                 "second camera, final cut.mp4");
             w._place_overlay();
         }},
        {QStringLiteral("overlays"),
         [](MainWindow& w) {
             w.toast(QStringLiteral("GIF copied, paste it anywhere now"), 60000);
             w.overlays()._bat_pill(QStringLiteral("Processing"), QStringLiteral("42%"));
         }},
        {QStringLiteral("cache-notice"),
         [](MainWindow& w) {
             // A full disk during a proxy build, as the media feed tells it.
             emit w.feed().notice(morvane::i18n::t(
                 "cache.disk_full", {{"folder", QDir::toNativeSeparators(morvane::settings::folders().CACHE_DIR)}}));
         }},
        {QStringLiteral("cache-budget"),
         [](MainWindow& w) {
             // A proxy that cannot fit in the cache budget.
             emit w.feed().notice(morvane::i18n::t(
                 "cache.over_budget", {{"need", QStringLiteral("4,9 GB")}, {"budget", QStringLiteral("4,0 GB")}}));
         }},
        {QStringLiteral("columns"),
         [](MainWindow& w) {
             w.chrome().grade_toggle->setChecked(true);
             w.chrome().board_toggle->setChecked(true);
         }},
        {QStringLiteral("columns-export"),
         [](MainWindow& w) {
             // Every right-hand column over a clip's numbers.
             show_export(w, false);
             w.chrome().grade_toggle->setChecked(true);
             w.chrome().board_toggle->setChecked(true);
             slide_to(w, morvane::ui::Columns::TRUOT_MS);
         }},
        {QStringLiteral("narrow"), [](MainWindow& w) { w.resize(w.minimumSize()); }},
        {QStringLiteral("narrow-columns"),
         [](MainWindow& w) {
             // The minimum size with every right-hand column over a clip's numbers.
             w.resize(w.minimumSize());
             show_export(w, false);
             w.chrome().grade_toggle->setChecked(true);
             w.chrome().board_toggle->setChecked(true);
             slide_to(w, morvane::ui::Columns::TRUOT_MS);
         }},
        {QStringLiteral("board"), [](MainWindow& w) { show_board(w); }},
        {QStringLiteral("adjust"), [](MainWindow& w) { show_adjust(w); }},
        {QStringLiteral("crop-trim"),
         [](MainWindow& w) {
             // The clip with a crop trimmed into the GIF: the preview, the size
             // chooser and the output line on the cropped picture.
             w.load(QDir(QStringLiteral(MORVANE_SHEET_MEDIA)).filePath(QStringLiteral("h264_1080x720_30f.mp4")));
             if (!QTest::qWaitFor([&] { return w.session().open() && !w.video_view()->raw().isNull(); }, 30000))
                 std::fprintf(stderr, "the clip did not open in 30 s\n");
             w.chrome().grade_toggle->setChecked(true);
             slide_to(w, morvane::ui::Columns::TRUOT_MS);
             for (const auto& [f, v] : {std::pair{"crop_l", 20}, {"crop_r", 15}, {"crop_t", 10}})
                 w.adjust_column()._grade_set(QString::fromLatin1(f), v);
             QTest::qWait(300);
             // The crop card and the output line in sight.
             QScrollBar* bar = w.adjust_column().scroll->verticalScrollBar();
             bar->setValue(bar->maximum());
         }},
        {QStringLiteral("slide-out"),
         [](MainWindow& w) {
             w.chrome().side_toggle->setChecked(false);
             slide_to(w, morvane::ui::Columns::TRUOT_MS / 4);
         }},
        {QStringLiteral("slide-in"),
         [](MainWindow& w) {
             w.chrome().side_toggle->setChecked(false);
             slide_to(w, morvane::ui::Columns::TRUOT_MS);
             w.chrome().grade_toggle->setChecked(true);
             slide_to(w, morvane::ui::Columns::TRUOT_MS / 4);
         }},
        {QStringLiteral("prefs-preset"), [](MainWindow& w) { show_prefs_page(w, QStringLiteral("preset")); }},
        {QStringLiteral("prefs-out"), [](MainWindow& w) { show_prefs_page(w, QStringLiteral("out")); }},
        {QStringLiteral("prefs-language"), [](MainWindow& w) { show_prefs_page(w, QStringLiteral("language")); }},
        {QStringLiteral("prefs-update"), [](MainWindow& w) { show_prefs_page(w, QStringLiteral("update")); }},
        {QStringLiteral("prefs-about"), [](MainWindow& w) { show_prefs_page(w, QStringLiteral("about")); }},
        {QStringLiteral("update-ask"), [](MainWindow& w) { show_update_question(w); }},
        {QStringLiteral("export"), [](MainWindow& w) { show_export(w, false); }},
        {QStringLiteral("export-busy"), [](MainWindow& w) { show_export(w, true); }},
        {QStringLiteral("export-measured"),
         [](MainWindow& w) {
             // A measured estimate over the warning size (the sheet's clip has no file to measure).
             show_export(w, false);
             w.settings_column().set_estimate_bytes(qint64(31.4 * 1048576));
         }},
        {QStringLiteral("menu-edit"), [](MainWindow& w) { show_menu(w, w.menus().menu_edit); }},
        {QStringLiteral("menu-view"), [](MainWindow& w) { show_menu(w, w.menus().menu_view); }},
        {QStringLiteral("menu-help"), [](MainWindow& w) { show_menu(w, w.menus().menu_help); }},
        {QStringLiteral("menu-file"), [](MainWindow& w) { show_menu(w, w.menus().menu_file); }},
        {QStringLiteral("shortcuts"),
         [](MainWindow& w) {
             w.menus().show_shortcuts();
             g_shown = w.menus().shortcuts_window();
         }},
        // The keyboard's focus on one control after another (one picture each).
        {QStringLiteral("focus-loop"), [](MainWindow& w) { show_focus(w, w.chrome().btn_loop); }},
        {QStringLiteral("focus-card"), [](MainWindow& w) { show_focus(w, w.settings_column().cards.front()); }},
        {QStringLiteral("focus-slider"), [](MainWindow& w) { show_focus(w, w.settings_column().q_row->slider); }},
        {QStringLiteral("focus-chooser"), [](MainWindow& w) { show_focus(w, w.settings_column().dim_combo); }},
        {QStringLiteral("focus-copy"), [](MainWindow& w) { show_focus(w, w.settings_column().btn_copy); }},
        {QStringLiteral("focus-toggle"), [](MainWindow& w) { show_focus(w, w.chrome().side_toggle); }},
    };
    if (args.size() != 3 || !states.count(args[1])) {
        QTextStream(stderr) << "usage: morvane_window_sheet [--screen WxH[@ratio]] "
                               "empty|status|overlays|columns|columns-export|narrow|narrow-columns|board|adjust|slide-"
                               "out|slide-in|prefs-preset|prefs-out|"
                               "prefs-language|prefs-update|prefs-about|update-ask|export|export-busy|export-measured|"
                               "menu-edit|menu-view|menu-file|menu-help|shortcuts|focus-loop|focus-card|focus-slider|"
                               "focus-chooser|focus-copy|focus-toggle|clip|crop-trim|"
                               "cache-notice|cache-budget out.png\n";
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
    if (g_shown && !QTest::qWaitForWindowExposed(g_shown)) return 1;
    QTest::qWait(50);
    const QImage img = (g_shown ? g_shown->grab() : w.grab()).toImage();
    if (img.isNull() || !img.save(args[2])) {
        QTextStream(stderr) << "could not write " << args[2] << "\n";
        return 1;
    }
    QTextStream(stdout) << args[2] << " " << img.width() << "x" << img.height() << "\n";
    return 0;
}

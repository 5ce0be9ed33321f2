#include "ui/app/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/job.h"
#include "identity/identity.h"
#include "look/icons.h"
#include "look/theme.h"
#include "settings/i18n.h"
#include "settings/i18n_qt.h"
#include "settings/settings.h"
#include "ui/app/mainwindow.h"
#include "ui/app/quit_watch.h"
#include "ui/splash/splash.h"
#include "ui/widgets/shared_widgets.h"
#include "update/updater.h"

namespace morvane::ui {

namespace {

QPointer<QLocalServer>& held_server() {
    static QPointer<QLocalServer> server;  // GUI thread only
    return server;
}

void put(std::FILE* out, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
    std::fflush(out);
}

QString yes_no(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

StartupPlatform StartupPlatform::native() {
    StartupPlatform p;
#if defined(Q_OS_WIN)
    p.windows = true;
#elif defined(Q_OS_MACOS)
    p.macos = true;
#endif
    return p;
}

QString server_name() { return QStringLiteral("Morvane-%1-mot-ban").arg(identity::current().channel); }

QString app_user_model_id() { return QStringLiteral("Corvath.Morvane.%1").arg(identity::current().channel); }

#if !defined(_WIN32)
bool set_app_user_model_id(const QString&) { return false; }
#endif

QIcon logo_icon(const std::vector<int>& sizes) {
    QIcon icon;
    // The logo is drawn at a higher density; each entry is brought down to
    // exactly its size, so the icon lists the sizes it was asked for.
    for (int size : sizes) {
        QImage img = look::app_logo(size).toImage().scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        img.setDevicePixelRatio(1.0);
        icon.addPixmap(QPixmap::fromImage(img));
    }
    return icon;
}

QIcon app_icon() { return logo_icon({ICON_SIZES.begin(), ICON_SIZES.end()}); }

QFont app_font(const QFont& base) {
    QFont f = base;
    f.setFamilies({base.family(), QStringLiteral(".AppleSystemUIFont"), QStringLiteral("SF Pro Text"),
                   QStringLiteral("SF Pro Display"), QStringLiteral("Helvetica Neue")});
    f.setPointSize(11);
    return f;
}

// ---- Single instance ---------------------------------------------------------------------

QLocalServer* _mot_ban(QObject* owner, const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(400)) {
        // Another copy runs: wake it and step aside. The file argument stays here.
        probe.write("len", 3);
        probe.flush();
        probe.waitForBytesWritten(400);
        probe.disconnectFromServer();
        return nullptr;
    }
    // Nobody answered: whatever a crashed copy left under the name goes.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(owner);
    server->listen(name);  // a copy that cannot listen simply cannot be reached
    return server;
}

bool _mot_ban(QCoreApplication& app) {
    QLocalServer* server = _mot_ban(&app, server_name());
    held_server() = server;
    return server != nullptr;
}

void _nghe_ban_khac(QWidget* window, QLocalServer* server) {
    if (!server || !window) return;
    QObject::connect(server, &QLocalServer::newConnection, window, [server, window] {
        while (QLocalSocket* c = server->nextPendingConnection()) {
            c->disconnectFromServer();
            c->deleteLater();
        }
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

void _nghe_ban_khac(QWidget* window) { _nghe_ban_khac(window, held_server()); }

// ---- The way out ------------------------------------------------------------------------------

int _ket_thuc(MainWindow* window, int code, int wait_ms) {
    // The window may not have been closed (a quit from elsewhere): its quit
    // sequence runs here too, then every job the core knows of is cancelled.
    // When one is still inside a long library call, quit_jobs ends the
    // process itself.
    if (window) window->shutdown();
    quit_jobs(code, wait_ms);
    // Every job has ended: whatever one finished meanwhile goes too.
    if (window) window->_cleanup_on_quit();
    // Jobs that ended after the loop handed their objects to this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quit_requests_done();
    return code;
}

// ---- What to open ---------------------------------------------------------------------------

namespace {
const QString IN_SWITCH = QStringLiteral("--in");
const QString OUT_SWITCH = QStringLiteral("--out");

// The frame number after `sw`, if there is one.
std::optional<int> frame_after(const QStringList& args, const QString& sw) {
    const qsizetype i = args.indexOf(sw);
    if (i < 0 || i + 1 >= args.size()) return std::nullopt;
    bool ok = false;
    const int v = args.at(i + 1).toInt(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}
}  // namespace

StartRequest start_request(const QStringList& args) {
    StartRequest r;
    if (args.isEmpty() || args.first() == IN_SWITCH || args.first() == OUT_SWITCH) return r;
    r.path = args.first();
    const std::optional<int> in = frame_after(args, IN_SWITCH);
    const std::optional<int> out = frame_after(args, OUT_SWITCH);
    if (in && out && *in <= *out) r.range = std::pair{*in, *out};
    return r;
}

QStringList reopen_arguments(const QString& path, int in, int out) {
    // Absolute, so the new copy finds it from any folder and never takes it for a switch.
    return {QFileInfo(path).absoluteFilePath(), IN_SWITCH, QString::number(in), OUT_SWITCH, QString::number(out)};
}

// ---- main ------------------------------------------------------------------------------------

int main(int& argc, char** argv, const StartupPlatform& platform) {
    const identity::Identity& id = identity::current();
    // 1-5. The application and its look.
    QApplication app(argc, argv);
    app.setApplicationName(id.app_name);
    if (platform.windows) app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setStyleSheet(look::QSS() + look::_combo_arrow_qss());
    if (!platform.macos) {
        set_app_user_model_id(app_user_model_id());
        app.setWindowIcon(app_icon());
    }
    app.setFont(app_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont)));
    // 6. Working folders; the interface language is fixed before any window.
    settings::ensure_dirs();
    // Qt's own dialogs and buttons speak that language too.
    i18n::TableTranslator qt_texts(i18n::LANG());
    app.installTranslator(&qt_texts);
    // 7-8.
    splash::bao(80, QStringLiteral("Đang loading giao diện..."));
    if (platform.windows && !_mot_ban(app)) {
        splash::dong();
        return 0;
    }
    // 9-12.
    MainWindow window;
    if (!platform.macos) window.setWindowIcon(app.windowIcon());
    _nghe_ban_khac(&window);
    splash::bao(100, QStringLiteral("Xong"));
    splash::dong();
    // A termination signal, or the window destroyed under the program, ends
    // it through the same sequence as Ctrl+Q.
    auto quit = [&window] {
        window.shutdown();
        QCoreApplication::quit();
    };
    watch_quit_requests(&window, quit);
    watch_window_destroyed(&window, quit);
    window.show();
    // What became of the settings file: a reset in a dialog, a failed save in a toast.
    settings::deliver_notices(&window, [&window](const settings::Notice& n) {
        if (n.kind == settings::Notice::Kind::not_saved)
            window.toast(settings::notice_text(n), 6000);
        else
            alert(&window, settings::notice_text(n));
    });
    // 13-14.
    QTimer::singleShot(800, &app, [] { update::close_orphans(); });
    // A path that names nothing is loaded too: the window says so.
    const StartRequest open = start_request(QCoreApplication::arguments().mid(1));
    if (!open.path.isEmpty()) QTimer::singleShot(120, &window, [&window, open] { window.load(open.path, open.range); });
    // 15.
    return _ket_thuc(&window, app.exec());
}

// ---- --guicheck ---------------------------------------------------------------------------------

namespace {

std::FILE* g_check_out = nullptr;  // where a fatal platform error is reported; GUI thread only
QtMessageHandler g_previous_handler = nullptr;

// The platform could not start at all (no display, no plugin): Qt would abort.
// The check reports what it could not do and ends with 1 instead.
void fatal_as_false(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (type == QtFatalMsg && g_check_out) {
        const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("?"));
        put(g_check_out, QStringLiteral("nền vẽ đang dùng : %1").arg(platform));
        put(g_check_out, QStringLiteral("cửa sổ hiện ra   : False  (0×0)"));
        put(g_check_out, QStringLiteral("vẽ ra được ảnh   : False"));
        std::fputs(msg.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_previous_handler) g_previous_handler(type, ctx, msg);
}

}  // namespace

int guicheck(std::FILE* out, int&, char** argv) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto milestone = [&](const QString& label) {
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        put(out,
            QStringLiteral("  %1 %2 ms").arg(label.leftJustified(28), QString::number(ms, 'f', 0).rightJustified(8)));
    };
    milestone(QStringLiteral("bắt đầu đếm"));
    milestone(QStringLiteral("nạp xong thư viện GUI"));  // linked in, nothing to load

    static int one = 1;
    static char* only_path[] = {argv[0], nullptr};
    g_check_out = out;
    g_previous_handler = qInstallMessageHandler(fatal_as_false);
    int code = 1;
    {
        QApplication app(one, only_path);
        qInstallMessageHandler(g_previous_handler);
        g_check_out = nullptr;
        app.setStyleSheet(look::QSS());
        milestone(QStringLiteral("dựng xong QApplication"));
        milestone(QStringLiteral("nạp xong mã cửa sổ chính"));  // linked in, nothing to load

        auto window = std::make_unique<MainWindow>();
        milestone(QStringLiteral("dựng xong cửa sổ"));
        splash::dong();
        window->show();
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        milestone(QStringLiteral("cửa sổ vẽ xong"));

        const QIcon icon = logo_icon({16, 32, 48, 256});
        const QImage px = icon.pixmap(32, 32).toImage();
        bool ink = false;
        for (int y = 0; y < px.height() && !ink; y += 3)
            for (int x = 0; x < px.width() && !ink; x += 3) ink = qAlpha(px.pixel(x, y)) > 40;
        QStringList sizes;
        for (const QSize& s : icon.availableSizes()) sizes << QString::number(s.width());
        put(out,
            QStringLiteral("icon app dựng ra : %1 · cỡ [%2] · 32px %3×%4 · %5")
                .arg(icon.isNull() ? QStringLiteral("RỖNG") : QStringLiteral("có"), sizes.join(QStringLiteral(", ")))
                .arg(px.width())
                .arg(px.height())
                .arg(ink ? QStringLiteral("CÓ MỰC") : QStringLiteral("TRẮNG TRƠN")));

        const bool shown = window->isVisible() && window->width() > 200 && window->height() > 200;
        const QImage grab = window->grab().toImage();
        const bool painted = !grab.isNull() && grab.width() > 200;
        put(out, QStringLiteral("nền vẽ đang dùng : %1").arg(QGuiApplication::platformName()));
        put(out, QStringLiteral("cửa sổ hiện ra   : %1  (%2×%3)")
                     .arg(yes_no(shown))
                     .arg(window->width())
                     .arg(window->height()));
        put(out, QStringLiteral("vẽ ra được ảnh   : %1").arg(yes_no(painted)));

        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        QCoreApplication::processEvents();
        window->close();
        code = shown && painted ? 0 : 1;
        code = _ket_thuc(window.get(), code);
    }
    return code;
}

}  // namespace morvane::ui

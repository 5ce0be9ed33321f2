// Start to painted window: from starting a process to the first paint of its
// main window, under the X display of the run (Xvfb). Ours runs the real GUI
// start-up (application, look, folders, the full window); the reference is a
// minimal Qt program that shows one empty QMainWindow. Runs alternate; the
// table gives the medians and their ratio.
//   DISPLAY=:N bench_startup [runs]
#include "benchutil.h"

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "ui/app/startup.h"

namespace {

// Watches the application for the first paint inside a main window; after
// that paint's frame is finished, says so and ends the process.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!_seen && e->type() == QEvent::Paint && o->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(o)->window())) {
            _seen = true;
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool _seen = false;
};

void watch_first_paint() { qApp->installEventFilter(new FirstPaint); }

int child(const QString& mode, int argc, char** argv) {
    qAddPreRoutine(watch_first_paint);
    if (mode == QLatin1String("ours")) return morvane::ui::main(argc, argv);
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1560, 900);
    w.show();
    return app.exec();
}

// Wall time from starting the child to its "painted" line, in seconds.
double one_run(const QString& self, const QString& mode, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVANE_BENCH_CHILD"), mode);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(self, {});
    if (!p.waitForStarted(10000)) return -1;
    QByteArray out;
    while (!out.contains("painted") && p.waitForReadyRead(30000)) out += p.readAllStandardOutput();
    const double s = t.nsecsElapsed() / 1e9;
    p.waitForFinished(10000);
    return out.contains("painted") ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = qEnvironmentVariable("MORVANE_BENCH_CHILD");
    if (!mode.isEmpty()) return child(mode, argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QTemporaryDir home;
    std::vector<double> ours, ref;
    one_run(self, QStringLiteral("ours"), home.path());  // warm the caches once
    one_run(self, QStringLiteral("ref"), home.path());
    for (int i = 0; i < runs; ++i) {
        ours.push_back(one_run(self, QStringLiteral("ours"), home.path()));
        ref.push_back(one_run(self, QStringLiteral("ref"), home.path()));
    }
    if (std::count(ours.begin(), ours.end(), -1.0) || std::count(ref.begin(), ref.end(), -1.0)) {
        std::fprintf(stderr, "a run did not paint\n");
        return 1;
    }
    const double a = benchutil::median(ours), b = benchutil::median(ref);
    std::printf("%-34s %10s %10s %7s\n", "start to painted window", "ours ms", "ref ms", "ratio");
    std::printf("%-34s %10.1f %10.1f %7.2f\n", "main window vs empty QMainWindow", a * 1000, b * 1000, a / b);
    return 0;
}

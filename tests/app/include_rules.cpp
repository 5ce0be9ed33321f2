// The window's shape, checked on the source tree: no controller includes
// another controller's header (only the shell, which wires them, includes
// them all), and no widget file includes anything of the window's. The check
// runs on the real tree and, to show that it sees a fault, on a small tree
// made here with the faults in it.
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Headers of src/ui/app that are not a controller: the open clip's record,
// plain helpers, and the shell's own.
const QSet<QString> NOT_CONTROLLERS{QStringLiteral("session.h"), QStringLiteral("cleanup.h"),
                                    QStringLiteral("load.h"),    QStringLiteral("quit_watch.h"),
                                    QStringLiteral("startup.h"), QStringLiteral("mainwindow.h")};
// The shell: the window, its load flow and the start-up that builds it.
const QSet<QString> SHELL{QStringLiteral("mainwindow.h"), QStringLiteral("mainwindow.cpp"), QStringLiteral("load.cpp"),
                          QStringLiteral("startup.cpp")};

QStringList app_includes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    static const QRegularExpression inc(QStringLiteral(R"(^\s*#\s*include\s*"ui/app/([^"]+)\")"),
                                        QRegularExpression::MultilineOption);
    QStringList out;
    for (auto it = inc.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) out << it.next().captured(1);
    return out;
}

// Every broken rule under `src` (a tree laid out as src/ui/...), one line each.
QStringList violations(const QString& src) {
    QStringList out;
    const QDir app(src + QStringLiteral("/ui/app"));
    for (const QFileInfo& fi : app.entryInfoList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files)) {
        const QString name = fi.fileName();
        if (SHELL.contains(name)) continue;
        const QString own = fi.completeBaseName() + QStringLiteral(".h");
        for (const QString& h : app_includes(fi.filePath()))
            if (h != own && !NOT_CONTROLLERS.contains(h)) out << QStringLiteral("ui/app/%1 -> %2").arg(name, h);
    }
    for (const char* widgets : {"ui/widgets", "ui/board"}) {
        QDirIterator it(src + QLatin1Char('/') + QLatin1String(widgets),
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            for (const QString& h : app_includes(file))
                out << QStringLiteral("%1 -> ui/app/%2").arg(QDir(src).relativeFilePath(file), h);
        }
    }
    return out;
}

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

TEST(IncludeRules, TheTreeKeepsControllersApartAndWidgetsOutOfTheWindow) {
    const QStringList found = violations(QStringLiteral(MORVANE_SOURCE_DIR "/src"));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(IncludeRules, TheCheckSeesEachKindOfFault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src"));
    // Allowed: a controller's own header, the session, the shell including everyone.
    write(src + "/ui/app/playback.cpp", "#include \"ui/app/playback.h\"\n#include \"ui/app/session.h\"\n");
    write(src + "/ui/app/mainwindow.cpp", "#include \"ui/app/playback.h\"\n#include \"ui/app/menus.h\"\n");
    write(src + "/ui/widgets/timeline.cpp", "#include \"ui/widgets/timeline.h\"\n");
    EXPECT_TRUE(violations(src).isEmpty()) << violations(src).join(' ').toStdString();
    // Faults: a controller reaching another, in its header or its source; a
    // widget or a board file reaching into the window.
    write(src + "/ui/app/trim_history.h", "#include \"ui/app/playback.h\"\n");
    write(src + "/ui/app/media_feed.cpp", "  #  include \"ui/app/trim_history.h\"\n");
    write(src + "/ui/widgets/video_view.cpp", "#include \"ui/app/playback.h\"\n");
    write(src + "/ui/board/tile.h", "#include \"ui/app/session.h\"\n");
    QStringList found = violations(src);
    found.sort();
    EXPECT_EQ(found.join(QLatin1Char('\n')).toStdString(),
              "ui/app/media_feed.cpp -> trim_history.h\n"
              "ui/app/trim_history.h -> playback.h\n"
              "ui/board/tile.h -> ui/app/session.h\n"
              "ui/widgets/video_view.cpp -> ui/app/playback.h");
}

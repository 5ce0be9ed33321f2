#include "common/ffmpeg.h"
#include "packaging/modes/modes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace morvane::modes {

namespace {

// The folder of the running executable (the unpack folder of a packaged
// copy), whatever the working folder; needs an application object.
QString app_folder() { return QCoreApplication::applicationDirPath(); }

// A packaged copy keeps the FFmpeg libraries in "ffmpeg" beside the executable.
QString ffmpeg_folder(const QString& app) { return QDir(app).filePath(QStringLiteral("ffmpeg")); }

QStringList dlls(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Name);
}

}  // namespace

int dllcheck(std::FILE* out) {
    const auto qapp = ensure_app();
    const QString app = app_folder();
    say(out, QStringLiteral("thư mục app: %1").arg(QDir::toNativeSeparators(app)));
    const QString lib = ffmpeg_folder(app);
    for (const QString& folder : {app, lib}) {
        const QString shown = QDir::toNativeSeparators(folder);
        if (!QFileInfo(folder).isDir())
            say(out, QStringLiteral("  %1 -> KHÔNG CÓ").arg(shown));
        else
            say(out, QStringLiteral("  %1 -> %2 dll").arg(shown).arg(dlls(folder).size()));
    }
    for (const QString& name : dlls(lib)) {
        QLibrary one(QDir(lib).filePath(name));
        if (one.load())
            say(out, QStringLiteral("  nạp được: %1").arg(name));
        else
            say(out, QStringLiteral("  HỎNG    : %1 -> %2").arg(name, one.errorString()));
    }
    try {
        // Touch each library: a decoder lookup, a filter lookup, a muxer lookup.
        if (!avcodec_find_encoder_by_name("gif")) throw MediaError(QStringLiteral("no gif encoder"));
        if (!avfilter_get_by_name("palettegen")) throw MediaError(QStringLiteral("no palettegen filter"));
        if (!av_guess_format("gif", nullptr, nullptr)) throw MediaError(QStringLiteral("no gif muxer"));
        say(out, QStringLiteral("thư viện media nạp OK — %1").arg(av::library_versions()));
        return 0;
    } catch (const Error& e) {
        say(out, QStringLiteral("thư viện media KHÔNG nạp được — %1").arg(e.report()));
        return 2;
    }
}

}  // namespace morvane::modes

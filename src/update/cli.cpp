/*
 * Runs the two update command-line modes against a release service. updatetest asks latest once
 * and prints a single line with the answer. updateinstall, when a newer release exists, hands its
 * URL and checksum to install. Each line is written as UTF-8 and flushed at once. An exception
 * from the service or the install becomes a message line and exit code 2.
 */
#include "update/cli.h"

#include <QUrl>

#include <exception>

namespace morvane::update {

namespace {

void line(std::FILE* f, const QString& text) {
    // Encoded as UTF-8 whatever the locale, and flushed per line so output appears at once even
    // through a pipe.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
    std::fflush(f);
}

QString error_text(const std::exception& e) {
    // The project's Error carries its own message. Other exceptions use what(), decoded in the
    // local 8-bit encoding.
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return QString::fromLocal8Bit(e.what());
}

QString last_segment(const QString& url) {
    const QString name = QUrl(url).fileName();
    // When QUrl finds no file name, the text after the last '/' is used instead.
    return name.isEmpty() ? url.section(u'/', -1) : name;
}

}  // namespace

int updatetest(std::FILE* out, const Service& svc) {
    line(out, QStringLiteral("đang chạy ") + svc.version);
    std::optional<Release> release;
    try {
        release = latest(svc);
    } catch (const std::exception& e) {
        line(out, QStringLiteral("HỎI KHÔNG ĐƯỢC: ") + error_text(e));
        // Only the query itself is guarded; an answer of "nothing newer" still exits 0.
        return 2;
    }
    if (!release)
        line(out, QStringLiteral("hỏi GitHub OK — đang là bản mới nhất"));
    else
        line(out, QStringLiteral("hỏi GitHub OK — có bản ") + release->version + QStringLiteral(": ") +
                      last_segment(release->url));
    return 0;
}

int updateinstall(std::FILE* out, std::FILE* err, const Service& svc) {
    try {
        const auto release = latest(svc);
        if (!release) {
            line(out, QStringLiteral("đang là bản mới nhất, không có gì để cài"));
            // Code 1 tells a caller nothing was installed, which differs from an error (2).
            return 1;
        }
        line(out, QStringLiteral("tải bản ") + release->version + QStringLiteral("…"));
        // Empty progress and cancel callbacks: the download runs to the end without reports and
        // cannot be stopped.
        install(svc, release->url, {}, {}, release->sha256);
    } catch (const std::exception& e) {
        line(err, QStringLiteral("CÀI KHÔNG ĐƯỢC: ") + error_text(e));
        return 2;
    }
    // install returns once the swap script is detached. The caller must then exit, because the
    // script waits for this process's id before swapping.
    line(out, QStringLiteral("đã giao việc tráo cho script rời, thoát đây"));
    return 0;
}

}  // namespace morvane::update

#include "packaging/modes/update_modes.h"

#include "packaging/modes/modes.h"

#include <QCoreApplication>
#include <QUrl>

#include <exception>
#include <memory>

namespace morvane::modes {

namespace {

// The network code runs a private event loop, which needs an application
// object; the diagnostic modes start without one.
std::unique_ptr<QCoreApplication> ensure_app() {
    if (QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static char name[] = "morvane";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

QString error_text(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return QString::fromLocal8Bit(e.what());
}

QString last_segment(const QString& url) {
    const QString name = QUrl(url).fileName();
    return name.isEmpty() ? url.section(u'/', -1) : name;
}

}  // namespace

int updatetest(std::FILE* out, const update::Service& svc) {
    const auto app = ensure_app();
    say(out, QStringLiteral("đang chạy ") + svc.version);
    std::optional<update::Release> release;
    try {
        release = update::latest(svc);
    } catch (const std::exception& e) {
        say(out, QStringLiteral("HỎI KHÔNG ĐƯỢC: ") + error_text(e));
        return 2;
    }
    if (!release)
        say(out, QStringLiteral("hỏi GitHub OK — đang là bản mới nhất"));
    else
        say(out, QStringLiteral("hỏi GitHub OK — có bản ") + release->version + QStringLiteral(": ") +
                     last_segment(release->url));
    return 0;
}

int updateinstall(std::FILE* out, std::FILE* err, const update::Service& svc) {
    const auto app = ensure_app();
    try {
        const auto release = update::latest(svc);
        if (!release) {
            say(out, QStringLiteral("đang là bản mới nhất, không có gì để cài"));
            return 1;
        }
        say(out, QStringLiteral("tải bản ") + release->version + QStringLiteral("…"));
        update::install(svc, release->url, {}, {}, release->sha256);
    } catch (const std::exception& e) {
        say(err, QStringLiteral("CÀI KHÔNG ĐƯỢC: ") + error_text(e));
        return 2;
    }
    say(out, QStringLiteral("đã giao việc tráo cho script rời, thoát đây"));
    return 0;
}

int updatetest(std::FILE* out) { return updatetest(out, update::Service::from_identity()); }

int updateinstall(std::FILE* out) { return updateinstall(out, stderr, update::Service::from_identity()); }

}  // namespace morvane::modes

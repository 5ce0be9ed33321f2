/*
 * Prints the build identity as text and answers the link-download test without any network work.
 * The one-argument info takes the process's own identity and passes it to the two-argument form.
 * That form prints the version, the channel and whether it was baked in at build time, the update
 * repository, whether a token is set, and one line per feature flag.
 */
#include "identity/identity.h"
#include "packaging/modes/modes.h"

namespace morvane::modes {

int info(std::FILE* out) { return info(out, identity::current()); }

int info(std::FILE* out, const identity::Identity& id) {
    const QString source =
        id.baked_channel ? QStringLiteral("nướng lúc dựng") : QStringLiteral("MẶC ĐỊNH (không đọc được _build)");
    say(out, QStringLiteral("Morvane %1 · kênh %2 [%3]").arg(id.version, id.channel, source));
    say(out, QStringLiteral("  kho cập nhật: %1")
                 .arg(id.update_repo.isEmpty() ? QStringLiteral("(không có)") : id.update_repo));
    say(out,
        QStringLiteral("  token: %1").arg(id.update_token.isEmpty() ? QStringLiteral("không") : QStringLiteral("có")));
    for (const auto& [key, on] : id.features)
        say(out, QStringLiteral("  %1: %2").arg(key, on ? QStringLiteral("có") : QStringLiteral("không")));
    return 0;
}

int fetchtest(std::FILE* out, const QString& /*address*/) {
    // Both branches print one line and return 0; the address is never read.
    if (!identity::current().feature(QStringLiteral("sarrow"))) {
        say(out, QStringLiteral("bản Ngoài không có Sarrow — không có gì để thử ở đây"));
        return 0;
    }
    // The link-download feature belongs to the internal channel and is not part of this build.
    say(out, QStringLiteral("Sarrow không có trong bản dựng này"));
    return 0;
}

}  // namespace morvane::modes

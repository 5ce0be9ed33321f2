/*
 * Builds the process identity from values baked into the build and three environment variables.
 * `resolve` picks the channel, then the version, and derives the app name, bundle id, update
 * repository, token and feature flags from whether the channel is "external". `current` runs
 * `resolve` once and hands out the same result afterwards.
 */
#include "identity/identity.h"

#include <QtGlobal>

namespace morvane::identity {

Env Env::from_process() {
    Env e;
    e.channel = qEnvironmentVariable("MORVANE_CHANNEL");
    e.version = qEnvironmentVariable("MORVANE_VERSION");
    e.update_token = qEnvironmentVariable("MORVANE_UPDATE_TOKEN");
    return e;
}

// Linear scan of the flags in their fixed order; the first matching key wins, and an unknown key
// answers false.
bool Identity::feature(const QString& key) const {
    for (const auto& [k, v] : features)
        if (k == key) return v;
    return false;
}

Identity resolve(const Baked& baked, const Env& env) {
    Identity id;
    id.baked_channel = baked.channel;
    // A baked version is kept only when a channel was baked too; otherwise it is dropped.
    id.baked_version = baked.channel ? baked.version : std::nullopt;

    // Precedence is a non-empty baked channel, then the environment, then "internal". A baked but
    // empty channel falls through to the environment here, yet it still blocks the environment
    // token further down.
    QString channel;
    if (baked.channel && !baked.channel->isEmpty())
        channel = *baked.channel;
    else if (!env.channel.isEmpty())
        channel = env.channel;
    else
        channel = QStringLiteral("internal");
    // Trimmed and lower-cased, so " External " counts as external; every other value gets the
    // internal names, repository and flags.
    id.channel = channel.trimmed().toLower();
    const bool ext = id.channel == QStringLiteral("external");

    if (id.baked_version && !id.baked_version->isEmpty())
        id.version = *id.baked_version;
    else if (!env.version.isEmpty())
        id.version = env.version;
    else
        id.version = ext ? QStringLiteral("3.7.17") : QStringLiteral("2.7.25");

    id.app_name = ext ? QStringLiteral("Morvane") : QStringLiteral("Morvane Internal");
    id.bundle_id = QString::fromLatin1(BASE_BUNDLE_ID);
    if (!ext) id.bundle_id += QStringLiteral(".internal");
    id.update_repo = ext ? QStringLiteral("tessoral/morvane-releases") : QStringLiteral("tessoral/morvane-internal");

    // A baked channel fixes the token too: the environment is not consulted.
    if (baked.channel)
        id.update_token = baked.update_token.value_or(QString());
    else
        id.update_token = env.update_token;

    id.features = {
        {QStringLiteral("sarrow"), !ext},
        {QStringLiteral("refs"), !ext},
        {QStringLiteral("updates"), !id.update_repo.isEmpty()},
        {QStringLiteral("ask_where"), !ext},
        {QStringLiteral("bravel"), !ext},
    };
    return id;
}

const Identity& current() {
    // Function-local static: resolved on the first call and reused after that, so environment
    // changes made later are ignored.
    static const Identity id = resolve(baked(), Env::from_process());
    return id;
}

}  // namespace morvane::identity

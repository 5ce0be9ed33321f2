#pragma once
// The program's identity: build channel, version, names, release repository,
// its token, and the feature flags. Fixed once per process, read-only after.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace morvane::identity {

// The build-info unit's values. `channel` is absent when nothing was baked.
struct Baked {
    std::optional<QString> channel;
    std::optional<QString> version;
    std::optional<QString> update_token;
};

// The three environment variables that apply when nothing is baked.
struct Env {
    QString channel;       // MORVANE_CHANNEL
    QString version;       // MORVANE_VERSION
    QString update_token;  // MORVANE_UPDATE_TOKEN
    static Env from_process();
};

// Feature flags in their fixed order.
using Features = std::vector<std::pair<QString, bool>>;

struct Identity {
    std::optional<QString> baked_channel;  // _BAKED_CHANNEL
    std::optional<QString> baked_version;  // _BAKED_VERSION
    QString channel;                       // CHANNEL
    QString version;
    QString app_name;      // APP_NAME
    QString bundle_id;     // BUNDLE_ID
    QString update_repo;   // UPDATE_REPO
    QString update_token;  // UPDATE_TOKEN: never printed
    Features features;     // FEATURES

    bool external() const { return channel == QStringLiteral("external"); }
    bool feature(const QString& key) const;
};

inline constexpr const char* BASE_BUNDLE_ID = "vn.tessoral.morvane";

// Pure resolution from baked values and environment.
Identity resolve(const Baked& baked, const Env& env);

// This build's baked values (generated unit).
const Baked& baked();

// The process's identity, resolved on first use from baked() and the environment.
const Identity& current();

}  // namespace morvane::identity

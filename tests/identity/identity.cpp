// Identity resolution from baked values and the environment: a pure function,
// so both a baked and an unbaked build are covered here without rebuilding.
#include "identity/identity.h"
#include "packaging/modes/modes.h"

#include <gtest/gtest.h>

#include <cstdio>

using morvane::identity::Baked;
using morvane::identity::Env;
using morvane::identity::Features;
using morvane::identity::resolve;

namespace {

// Every helper-built Baked has its channel set, so resolve treats the build as baked even when the
// version or token is empty; the token defaults to empty, which the cases use for "no baked
// token".
Baked baked_as(const QString& channel, const QString& version, const QString& token = {}) {
    Baked b;
    b.channel = channel;
    b.version = version;
    b.update_token = token;
    return b;
}

// One row of the parameterised table: the inputs to resolve, then the channel, version and token
// it is expected to produce, as UTF-8 literals.
struct Case {
    const char* what;
    Baked baked;
    Env env;
    // expected
    const char* channel;
    const char* version;
    const char* token;
};

// Lets gtest print a failing parameter by its label rather than by its raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

class Resolve : public ::testing::TestWithParam<Case> {};

TEST_P(Resolve, ChannelVersionAndToken) {
    const Case& c = GetParam();
    // resolve is pure, so each row needs only its own Baked and Env and no process state.
    const auto id = resolve(c.baked, c.env);
    EXPECT_EQ(id.channel, QString::fromUtf8(c.channel));
    EXPECT_EQ(id.version, QString::fromUtf8(c.version));
    EXPECT_EQ(id.update_token, QString::fromUtf8(c.token));
    // The baked channel is reported as given (its presence decides --info's source).
    EXPECT_EQ(id.baked_channel.has_value(), c.baked.channel.has_value());
}

// Rows trace the precedence. With nothing baked, the env channel is trimmed and lower-cased ("
// EXTERNAL " gives "external"), and its version defaults to 3.7.17. Any other name keeps the
// internal default of 2.7.25. A baked channel overrides the env channel and token. An empty baked
// version still lets the env version through (4.2), or falls back to the channel default.
INSTANTIATE_TEST_SUITE_P(
    Identity, Resolve,
    ::testing::Values(
        Case{"nothing baked, no environment", Baked{}, Env{}, "internal", "2.7.25", ""},
        Case{"env channel in capitals with blanks", Baked{}, Env{" EXTERNAL ", "", ""}, "external", "3.7.17", ""},
        Case{"misspelt env channel kept, lower-cased", Baked{}, Env{"Extrnal", "", ""}, "extrnal", "2.7.25", ""},
        Case{"env version and token when nothing baked", Baked{}, Env{"", "5.1", "tok-env"}, "internal", "5.1",
             "tok-env"},
        Case{"baked channel ignores env channel, version and token", baked_as("external", "3.7"),
             Env{"internal", "9.9", "tok-env"}, "external", "3.7", ""},
        Case{"baked version empty: env version applies, env token still ignored", baked_as("external", ""),
             Env{"internal", "4.2", "tok-env"}, "external", "4.2", ""},
        Case{"baked version empty, no env version: channel default", baked_as("external", ""), Env{}, "external",
             "3.7.17", ""},
        Case{"baked token used", baked_as("internal", "2.0", "tok-baked"), Env{"external", "", "tok-env"}, "internal",
             "2.0", "tok-baked"},
        Case{"baked channel trimmed and lower-cased", baked_as(" External\n", "3.7"), Env{}, "external", "3.7", ""}));

// With nothing baked, neither baked value is reported, and every one of the five features is on.
TEST(Identity, UnbakedDefaultsAreTheInternalChannel) {
    const auto id = resolve(Baked{}, Env{});
    EXPECT_FALSE(id.baked_channel.has_value());
    EXPECT_FALSE(id.baked_version.has_value());
    EXPECT_FALSE(id.external());
    EXPECT_EQ(id.app_name, QStringLiteral("Morvane Internal"));
    EXPECT_EQ(id.update_repo, QStringLiteral("tessoral/morvane-internal"));
    EXPECT_TRUE(id.bundle_id.endsWith(QStringLiteral(".internal")));
    const Features want = {{QStringLiteral("sarrow"), true},
                           {QStringLiteral("refs"), true},
                           {QStringLiteral("updates"), true},
                           {QStringLiteral("ask_where"), true},
                           {QStringLiteral("bravel"), true}};
    EXPECT_EQ(id.features, want);
}

// The env values passed here must lose to the baked channel, which is why the result is external
// despite the env saying "internal".
TEST(Identity, ExternalBuildShowsOnlyUpdates) {
    const auto id = resolve(baked_as("external", "3.7"), Env{"internal", "", "secret"});
    EXPECT_TRUE(id.external());
    EXPECT_EQ(id.app_name, QStringLiteral("Morvane"));
    EXPECT_EQ(id.update_repo, QStringLiteral("tessoral/morvane-releases"));
    EXPECT_FALSE(id.bundle_id.isEmpty());
    EXPECT_FALSE(id.bundle_id.endsWith(QStringLiteral(".internal")));
    // The internal bundle id is the external one with ".internal" appended, so the two builds can
    // be installed side by side.
    EXPECT_EQ(resolve(Baked{}, Env{}).bundle_id, id.bundle_id + QStringLiteral(".internal"));
    // Order matters: --info and the preferences list them in this order.
    const Features want = {{QStringLiteral("sarrow"), false},
                           {QStringLiteral("refs"), false},
                           {QStringLiteral("updates"), true},
                           {QStringLiteral("ask_where"), false},
                           {QStringLiteral("bravel"), false}};
    EXPECT_EQ(id.features, want);
    // feature() answers false for a name absent from the list, as the last check shows.
    EXPECT_TRUE(id.feature(QStringLiteral("updates")));
    EXPECT_FALSE(id.feature(QStringLiteral("sarrow")));
    EXPECT_FALSE(id.feature(QStringLiteral("no-such-flag")));
}

// Only the exact word "external", after trimming and case-folding, selects the external identity.
// Near misses such as "externa" or "extern al" fall to internal.
TEST(Identity, AnyChannelButExternalBehavesInternal) {
    for (const char* ch : {"internal", "beta", "externa", "extern al"}) {
        const auto id = resolve(Baked{}, Env{QString::fromLatin1(ch), "", ""});
        EXPECT_FALSE(id.external()) << ch;
        EXPECT_EQ(id.app_name, QStringLiteral("Morvane Internal")) << ch;
        EXPECT_EQ(id.update_repo, QStringLiteral("tessoral/morvane-internal")) << ch;
        EXPECT_TRUE(id.feature(QStringLiteral("sarrow"))) << ch;
    }
}

// What --info prints for an identity, captured through a temporary file.
QString info_text(const morvane::identity::Identity& id) {
    // info writes to a FILE*, so a temporary file captures its output. If none can be made, a
    // placeholder string is returned, which makes the comparison fail instead of crashing.
    std::FILE* f = std::tmpfile();
    if (!f) return QStringLiteral("(no temporary file)");
    EXPECT_EQ(morvane::modes::info(f, id), 0);
    // Writing leaves the position at the end, so reading without a rewind would return nothing.
    std::rewind(f);
    QByteArray bytes;
    char buf[512];
    // Reads in 512-byte chunks until fread returns 0, appending only the n bytes actually read.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, static_cast<qsizetype>(n));
    std::fclose(f);
    return QString::fromUtf8(bytes);
}

// The mode tests run the real program, which is baked; the unbaked source,
// a present token and an empty repository are only reachable from here.
TEST(Info, SourceTokenAndRepositoryLines) {
    // clear_repo empties update_repo after resolving, because every shown resolution yields a
    // repository and the "none" line is otherwise unreachable.
    struct InfoCase {
        const char* what;
        Baked baked;
        Env env;
        bool clear_repo;
        const char* out;
    };
    // The first two rows show the default-source tag chosen when no channel is baked, even if the
    // env supplies one. The token line reports only whether a token exists.
    const InfoCase cases[] = {
        {"nothing baked, no environment", Baked{}, Env{}, false,
         "Morvane 2.7.25 · kênh internal [MẶC ĐỊNH (không đọc được _build)]\n"
         "  kho cập nhật: tessoral/morvane-internal\n"
         "  token: không\n"
         "  sarrow: có\n  refs: có\n  updates: có\n  ask_where: có\n  bravel: có\n"},
        {"nothing baked, channel and token from the environment", Baked{}, Env{" EXTERNAL ", "", "ghp_SECRET_TOKEN_42"},
         false,
         "Morvane 3.7.17 · kênh external [MẶC ĐỊNH (không đọc được _build)]\n"
         "  kho cập nhật: tessoral/morvane-releases\n"
         "  token: có\n"
         "  sarrow: không\n  refs: không\n  updates: có\n  ask_where: không\n  bravel: không\n"},
        {"baked internal with a token: the product word stays", baked_as("internal", "2.0", "ghp_SECRET_TOKEN_42"),
         Env{}, false,
         "Morvane 2.0 · kênh internal [nướng lúc dựng]\n"
         "  kho cập nhật: tessoral/morvane-internal\n"
         "  token: có\n"
         "  sarrow: có\n  refs: có\n  updates: có\n  ask_where: có\n  bravel: có\n"},
        {"no repository", baked_as("external", "3.7"), Env{}, true,
         "Morvane 3.7 · kênh external [nướng lúc dựng]\n"
         "  kho cập nhật: (không có)\n"
         "  token: không\n"
         "  sarrow: không\n  refs: không\n  updates: có\n  ask_where: không\n  bravel: không\n"},
    };
    for (const InfoCase& c : cases) {
        // The loop isn't parameterised, so the trace names which row failed.
        SCOPED_TRACE(c.what);
        auto id = resolve(c.baked, c.env);
        if (c.clear_repo) id.update_repo.clear();
        const QString out = info_text(id);
        EXPECT_EQ(out, QString::fromUtf8(c.out));
        // Each token in the table contains "SECRET", so this catches the token value leaking into
        // the output.
        EXPECT_FALSE(out.contains(QStringLiteral("SECRET"))) << "the token itself was printed";
    }
}

}  // namespace

// Choosing the interface language: tag matching, the stored choice, and the
// system-language search, including the macOS `defaults` query run against a
// fake `defaults` placed first on PATH.
#include "settings/i18n.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/fixtures.h"

#include <optional>
#include <ostream>

using namespace morvane;
using namespace morvane::i18n;

namespace {

// No test may reach the real home folder, even by accident.
const QString home_is_fake = fixtures::fake_home();

TEST(Match, TagsToOfferedCodes) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("vi_VN"), QStringLiteral("vi")},
        {QStringLiteral("en-GB"), QStringLiteral("en")},
        {QStringLiteral("Vietnamese_Vietnam"), QStringLiteral("vi")},
        {QStringLiteral("English_United States.1252"), QStringLiteral("en")},
        {QStringLiteral("EN_us"), QStringLiteral("en")},
        {QStringLiteral("vi"), QStringLiteral("vi")},
        {QStringLiteral("fr-FR"), std::nullopt},
        {QStringLiteral("zh-Hans"), std::nullopt},
        {QStringLiteral("C"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [tag, code] : cases) EXPECT_EQ(_match(tag), code) << tag.toStdString();
}

// ---- The stored choice ----------------------------------------------------------

struct StoredCase {
    const char* what;
    std::optional<settings::Value> stored;  // nothing: no settings file
    std::optional<QString> answer;          // nothing: the system language
    settings::Value stored_after;           // what the store holds afterwards
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.what; }

class Stored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(Stored, ResolvesAndRewritesOnlyWhatIsNotOffered) {
    const StoredCase& c = GetParam();
    // Each case runs in its own temporary folder, so no stored choice carries over from one case
    // to the next.
    QTemporaryDir dir;
    const QString app_dir = dir.filePath(QStringLiteral("app"));
    // The writer lives only in this block, so the store under test is a separate instance that
    // must read the choice from the file.
    if (c.stored) {
        settings::Store writer(app_dir);
        writer.set("language", *c.stored);
    }
    settings::Store store(app_dir);
    // When no answer is given, the expected value is whatever `_system_lang()` returns on this
    // machine, so these cases hold on any host.
    EXPECT_EQ(current(store), c.answer.value_or(_system_lang())) << c.what;
    // Only codes that are not offered are rewritten: "  EN " resolves to "en" but stays in the
    // store as written, while "th" becomes "auto".
    EXPECT_EQ(store.get("language"), c.stored_after) << c.what;
    // What the file holds agrees: a fresh store reads the same value back.
    settings::Store again(app_dir);
    EXPECT_EQ(again.get("language"), c.stored_after) << c.what;
    // With no file, `current()` reports the system language and the store reads "auto", yet
    // nothing may be created on disk.
    if (!c.stored) {
        EXPECT_FALSE(QFile::exists(store.file())) << "nothing to rewrite, nothing written";
    }
}

// Cases are named by index because their `what` texts hold spaces, which gtest does not accept in
// test names.
INSTANTIATE_TEST_SUITE_P(
    Language, Stored,
    ::testing::Values(StoredCase{"no settings file", std::nullopt, std::nullopt, "auto"},
                      StoredCase{"offered code", settings::Value("vi"), QStringLiteral("vi"), "vi"},
                      StoredCase{"upper case with spaces", settings::Value("  EN "), QStringLiteral("en"), "  EN "},
                      StoredCase{"auto", settings::Value("auto"), std::nullopt, "auto"},
                      StoredCase{"AUTO", settings::Value(" AUTO"), std::nullopt, " AUTO"},
                      StoredCase{"empty counts as auto", settings::Value(""), std::nullopt, ""},
                      StoredCase{"not offered: rewritten to auto", settings::Value("th"), std::nullopt, "auto"},
                      StoredCase{"never offered: rewritten to auto", settings::Value("klingon"), std::nullopt, "auto"}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- The system language without the macOS query ---------------------------------

struct SystemCase {
    const char* what;
    QStringList ui;
    QString process_locale;
    QString env_lang;
    QString expected;
};

// The search order is Qt's UI list, then the process locale, then LANG only when the process
// locale is empty, and finally "en". For example, with "fr_FR" as the process locale and LANG
// "vi_VN", LANG is skipped and the answer falls to "en".
TEST(SystemLang, FirstMatchWinsInOrder) {
    const SystemCase cases[] = {
        {"Qt's list in order", {"fr-FR", "vi-VN", "en-US"}, "en_US", "", "vi"},
        {"Qt's list before the process locale", {"en-GB"}, "vi_VN", "", "en"},
        {"process locale", {"de-DE"}, "vi_VN.UTF-8", "en_US", "vi"},
        {"Windows locale name", {}, "Vietnamese_Vietnam.1258", "", "vi"},
        {"LANG when no process locale", {}, "", "vi_VN.UTF-8", "vi"},
        {"LANG not consulted when the process locale is set", {}, "fr_FR", "vi_VN", "en"},
        {"nothing offered anywhere", {"fr-FR", "de"}, "fr_FR", "ja_JP", "en"},
        {"nothing at all", {}, "", "", "en"},
    };
    for (const auto& c : cases) {
        SystemLangInputs in;
        in.ui_languages = c.ui;
        in.process_locale = c.process_locale;
        in.env_lang = c.env_lang;
        EXPECT_EQ(_system_lang_from(in), c.expected) << c.what;
    }
}

// ---- The macOS preference query, against a fake `defaults` -------------------------

// A `defaults` program first on PATH that logs its arguments (one line per run,
// arguments joined by "|") and answers per preference key from files.
class FakeDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bin.isValid());
        // PATH is saved before the temporary folder is put first, so `TearDown` can restore it
        // exactly.
        old_path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + old_path);
    }
    void TearDown() override { qputenv("PATH", old_path); }

    // `script` runs with $key set to the preference key asked for.
    void install(const QByteArray& script) {
        QFile f(bin.filePath(QStringLiteral("defaults")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // `IFS='|'` makes `"$*"` join the arguments with "|", so `read -g AppleLanguages` is
        // logged as "read|-g|AppleLanguages", and `$3` is the key. The logging runs before
        // `script`, so even a call that hangs or fails is logged.
        f.write("#!/bin/sh\nIFS='|'; echo \"$*\" >> '" + log().toUtf8() + "'\nkey=\"$3\"\n" + script);
        f.close();
        // The owner's execute bit lets the PATH search run the file.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString log() const { return bin.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const {
        QFile f(log());
        // A missing log means the fake was never run, which gives an empty list.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // `ask_defaults` is set here on every OS, so the query runs even off macOS; `ui` is the
    // fallback when both keys yield nothing.
    static QString ask(int timeout_ms = 2000, QStringList ui = {}) {
        SystemLangInputs in;
        in.ask_defaults = true;
        in.defaults_timeout_ms = timeout_ms;
        in.ui_languages = std::move(ui);
        return _system_lang_from(in);
    }

    QTemporaryDir bin;
    QByteArray old_path;
};

// The expected log when both keys are asked, AppleLanguages first.
const QStringList BOTH_KEYS{"read|-g|AppleLanguages", "read|-g|AppleLocale"};

TEST_F(FakeDefaults, PreferredListWalkedInTheUsersOrder) {
    struct Case {
        const char* what;
        QByteArray languages;  // output for AppleLanguages
        QString expected;
    };
    const Case cases[] = {
        {"French, then Vietnamese", "(\n    \"fr-FR\",\n    \"vi-VN\"\n)\n", "vi"},
        {"English before Vietnamese", "(\n    \"en-VN\",\n    \"vi-VN\"\n)\n", "en"},
        {"script subtag skipped", "(\n    \"zh-Hans-CN\",\n    \"vi\"\n)\n", "vi"},
    };
    for (const auto& c : cases) {
        // The log is cleared before each case, so `calls()` sees only that case's runs.
        QFile::remove(log());
        install("printf '%s' '" + c.languages + "'\n");
        EXPECT_EQ(ask(), c.expected) << c.what;
        // A match in the list ends the search, so AppleLocale is never asked.
        EXPECT_EQ(calls(), QStringList{"read|-g|AppleLanguages"}) << "stops at the first match: " << c.what;
    }
}

TEST_F(FakeDefaults, LocaleAskedWhenTheListOffersNothing) {
    install(
        "if [ \"$key\" = AppleLanguages ]; then printf '(\\n \"fr-FR\",\\n \"de-DE\"\\n)\\n';"
        " else echo en_GB; fi\n");
    // Neither fr-FR nor de-DE is offered, so AppleLocale's "en_GB" gives "en", which wins over
    // Qt's "vi-VN".
    EXPECT_EQ(ask(2000, {"vi-VN"}), "en");
    EXPECT_EQ(calls(), BOTH_KEYS);
}

TEST_F(FakeDefaults, FailuresMoveOnToTheNextSource) {
    struct Case {
        const char* what;
        QByteArray script;
        int timeout_ms;
        QStringList ui;
        QString expected;
    };
    // A nonzero exit discards output ("vi_VN" is ignored, so the answer falls to en-US). A run
    // that sleeps past 300 ms is abandoned. An answer of "fr-FR" alone offers nothing. In each
    // case both keys are still asked before Qt's list is used.
    const Case cases[] = {
        {"list missing, locale answers",
         "if [ \"$key\" = AppleLanguages ]; then echo 'does not exist' >&2; exit 1; fi\necho vi_VN\n",
         2000,
         {},
         "vi"},
        {"failing output is not read", "echo vi_VN; exit 1\n", 2000, {"en-US"}, "en"},
        {"both hang past the limit", "exec sleep 30\n", 300, {"vi-VN"}, "vi"},
        {"nothing anywhere", "echo '(\"fr-FR\")'\n", 2000, {"de-DE"}, "en"},
    };
    for (const auto& c : cases) {
        QFile::remove(log());
        install(c.script);
        EXPECT_EQ(ask(c.timeout_ms, c.ui), c.expected) << c.what;
        EXPECT_EQ(calls(), BOTH_KEYS) << c.what;
    }
}

TEST_F(FakeDefaults, MissingToolMovesOn) {
    // PATH now holds only the folder where nothing was installed, so `defaults` cannot be found;
    // the search still goes on to Qt's list.
    qputenv("PATH", bin.path().toUtf8());  // no `defaults` anywhere
    EXPECT_EQ(ask(2000, {"vi-VN"}), "vi");
    EXPECT_EQ(_ask_defaults(QStringLiteral("AppleLanguages"), 2000), std::nullopt);
}

TEST_F(FakeDefaults, NotAskedOffMac) {
    install("echo vi_VN\n");
    // `ask_defaults` keeps its default here, so the installed fake must not run, and the empty log
    // confirms it.
    SystemLangInputs in;
    in.ui_languages = {QStringLiteral("en-US")};
    EXPECT_EQ(_system_lang_from(in), "en");
    EXPECT_TRUE(calls().isEmpty());
#ifndef Q_OS_MACOS
    // Off macOS, the inputs gathered from the system never turn the query on.
    EXPECT_FALSE(system_lang_inputs().ask_defaults);
#endif
}

}  // namespace

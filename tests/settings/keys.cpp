// Key names in tooltips and hints, and the texts that name a desktop's file
// manager: what a macOS, Windows and Linux user each reads.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include "fixtures/fixtures.h"
#include "settings/i18n.h"
#include "settings/i18n_table.h"
#include "settings/settings.h"

using namespace morvane::i18n;
namespace settings = morvane::settings;

namespace {

QString text_of(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

TEST(KeyNames, GlyphsBecomeNamesInTheirOrderWhereTheKeysHaveNames) {
    struct Case {
        const char* in;
        bool key_names;  // Windows and Linux: true; macOS: false
        const char* expected;
    };
    const Case cases[] = {
        {"Show/hide the adjust column  (⇧⌘G)", true, "Show/hide the adjust column  (Shift+Ctrl+G)"},
        {"Clear IN / OUT  (⌥X)", true, "Clear IN / OUT  (Alt+X)"},
        {"ProRes 422 HQ · MP4 · H.264 · H.265, or ⌘O to open a file", true,
         "ProRes 422 HQ · MP4 · H.264 · H.265, or Ctrl+O to open a file"},
        // Control and Command both name Ctrl; Option before Shift keeps its place.
        {"⌃⌥⇧⌘F", true, "Ctrl+Alt+Shift+Ctrl+F"},
        {"⌘C ⌘C", true, "Ctrl+C Ctrl+C"},
        {"", true, ""},
        {"Zoom in  (+)", true, "Zoom in  (+)"},
        {"Show/hide the adjust column  (⇧⌘G)", false, "Show/hide the adjust column  (⇧⌘G)"},
        {"⌥X", false, "⌥X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(phim_on(QString::fromUtf8(c.in), c.key_names), QString::fromUtf8(c.expected)) << c.in;
}

#ifdef Q_OS_LINUX
// Every lookup on Linux reads key names, whichever language is in use.
TEST(KeyNames, LinuxLookupsReadKeyNames) {
    EXPECT_EQ(phim(QStringLiteral("⌥X")), QStringLiteral("Alt+X"));
    const QString hint = t("video.kinds");
    EXPECT_TRUE(hint.contains(QStringLiteral("Ctrl+O"))) << hint.toStdString();
    EXPECT_TRUE(t("bar.toggle_grade").endsWith(QStringLiteral("(Shift+Ctrl+G)")));
    static const QRegularExpression glyph(QStringLiteral("[⇧⌘⌥⌃]"));
    for (const Row& r : T()) {
        const QString shown = t(r.key);
        EXPECT_FALSE(glyph.match(shown).hasMatch()) << r.key << ": " << shown.toStdString();
    }
}
#endif

// ---- Texts that name a macOS-only place ----------------------------------------------------------

TEST(PlatformTexts, LinuxNamesTheFileManagerAndMacOsKeepsFinder) {
    struct Case {
        const char* key;
        const char* en_linux;
        const char* vi_linux;
        const char* en_other;
    };
    const Case cases[] = {
        {"prefs.reveal", "Show in file manager", "Mở trong trình quản lý file", "Show in Finder"},
        {"refs.reveal", "Show in file manager", "Mở trong trình quản lý file", "Show in Finder"},
        {"board.drag_tip", "Drag a GIF out to the file manager or another app",
         "Kéo GIF ra trình quản lý file hoặc app khác", "Drag a GIF out to Finder or another app"},
        {"dyn.tile_tip", "{spec} · {size}\nDrag out to the file manager or another app to get the file",
         "{spec} · {size}\nKéo ra trình quản lý file hoặc app khác để lấy file",
         "{spec} · {size}\nDrag out to Finder or another app to get the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Row* on_linux = find_row_on(c.key, true);
        const Row* elsewhere = find_row_on(c.key, false);
        ASSERT_NE(on_linux, nullptr);
        ASSERT_NE(elsewhere, nullptr);
        EXPECT_EQ(text_of(on_linux->en), QString::fromUtf8(c.en_linux));
        EXPECT_EQ(text_of(on_linux->vi), QString::fromUtf8(c.vi_linux));
        EXPECT_EQ(text_of(elsewhere->en), QString::fromUtf8(c.en_other));
        EXPECT_EQ(elsewhere, find_row(c.key));
    }
    // A key without a variant is the same row everywhere; an unknown key is
    // absent everywhere.
    EXPECT_EQ(find_row_on("menu.open", true), find_row("menu.open"));
    EXPECT_EQ(find_row_on("no.such_key", true), nullptr);
}

// No Linux text still names Finder, and each variant stands in for a row of
// the table with the same placeholders.
TEST(PlatformTexts, VariantsCoverEveryFinderTextAndKeepThePlaceholders) {
    static const QRegularExpression ph(QStringLiteral("\\{[a-z_]+(?::[^}]*)?\\}"));
    auto names = [](const char* text) {
        QSet<QString> s;
        for (auto it = ph.globalMatch(text_of(text)); it.hasNext();) s.insert(it.next().captured());
        return s;
    };
    for (const Row& v : T_LINUX()) {
        const Row* base = find_row(v.key);
        ASSERT_NE(base, nullptr) << v.key;
        EXPECT_EQ(names(v.en), names(base->en)) << v.key;
        EXPECT_EQ(names(v.vi), names(base->vi)) << v.key;
    }
    for (const Row& r : T()) {
        const Row* shown = find_row_on(r.key, true);
        for (const char* text : {shown->en, shown->vi})
            EXPECT_FALSE(text_of(text).contains(QStringLiteral("Finder"))) << r.key;
    }
}

#ifdef Q_OS_LINUX
TEST(PlatformTexts, LinuxLookupUsesTheVariantInBothLanguages) {
    EXPECT_EQ(t("prefs.reveal"), QStringLiteral("Mở trong trình quản lý file"));  // LANG is "vi" (see main)
    EXPECT_EQ(t_in("en", "prefs.reveal"), QStringLiteral("Show in file manager"));
    EXPECT_EQ(t_in("en", "dyn.tile_tip", {{"spec", "480×270"}, {"size", "1,2 MB"}}),
              QStringLiteral("480×270 · 1,2 MB\nDrag out to the file manager or another app to get the file"));
}
#endif

int main(int argc, char** argv) {
    // Settings live in a throw-away home and ask for Vietnamese before the
    // first lookup fixes the interface language.
    fixtures::fake_home();
    settings::set("language", "vi");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

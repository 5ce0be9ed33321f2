// Key names in tooltips and hints, and the texts that name a desktop's file
// manager: what a macOS, Windows and Linux user each reads.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <string>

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

TEST(PlatformTexts, EachDesktopNamesItsOwnFileManager) {
    struct Case {
        const char* key;
        Desk desk;
        const char* en;
        const char* vi;
    };
    const Case cases[] = {
        {"prefs.reveal", Desk::macos, "Show in Finder", "Mở trong Finder"},
        {"prefs.reveal", Desk::windows, "Show in File Explorer", "Mở trong File Explorer"},
        {"prefs.reveal", Desk::freedesktop, "Show in file manager", "Mở trong trình quản lý file"},
        {"refs.reveal", Desk::macos, "Show in Finder", "Mở trong Finder"},
        {"refs.reveal", Desk::windows, "Show in File Explorer", "Mở trong File Explorer"},
        {"refs.reveal", Desk::freedesktop, "Show in file manager", "Mở trong trình quản lý file"},
        {"board.drag_tip", Desk::macos, "Drag a GIF out to Finder or another app", "Kéo GIF ra Finder hoặc app khác"},
        {"board.drag_tip", Desk::windows, "Drag a GIF out to File Explorer or another app",
         "Kéo GIF ra File Explorer hoặc app khác"},
        {"board.drag_tip", Desk::freedesktop, "Drag a GIF out to the file manager or another app",
         "Kéo GIF ra trình quản lý file hoặc app khác"},
        {"dyn.tile_tip", Desk::macos, "{spec} · {size}\nDrag out to Finder or another app to get the file",
         "{spec} · {size}\nKéo ra Finder hoặc app khác để lấy file"},
        {"dyn.tile_tip", Desk::windows, "{spec} · {size}\nDrag out to File Explorer or another app to get the file",
         "{spec} · {size}\nKéo ra File Explorer hoặc app khác để lấy file"},
        {"dyn.tile_tip", Desk::freedesktop,
         "{spec} · {size}\nDrag out to the file manager or another app to get the file",
         "{spec} · {size}\nKéo ra trình quản lý file hoặc app khác để lấy file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on desk " + std::to_string(int(c.desk)));
        const Row* row = find_row_on(c.key, c.desk);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(text_of(row->en), QString::fromUtf8(c.en));
        EXPECT_EQ(text_of(row->vi), QString::fromUtf8(c.vi));
    }
    // macOS reads the main table; a key without a variant is the same row on
    // every desktop; an unknown key is absent everywhere.
    EXPECT_EQ(find_row_on("prefs.reveal", Desk::macos), find_row("prefs.reveal"));
    for (Desk desk : {Desk::macos, Desk::windows, Desk::freedesktop}) {
        EXPECT_EQ(find_row_on("menu.open", desk), find_row("menu.open"));
        EXPECT_EQ(find_row_on("no.such_key", desk), nullptr);
    }
}

// No Windows or Linux text still names Finder, and each variant stands in for
// a row of the table with the same placeholders.
TEST(PlatformTexts, VariantsCoverEveryFinderTextAndKeepThePlaceholders) {
    static const QRegularExpression ph(QStringLiteral("\\{[a-z_]+(?::[^}]*)?\\}"));
    auto names = [](const char* text) {
        QSet<QString> s;
        for (auto it = ph.globalMatch(text_of(text)); it.hasNext();) s.insert(it.next().captured());
        return s;
    };
    EXPECT_TRUE(T_ON(Desk::macos).empty());
    for (Desk desk : {Desk::windows, Desk::freedesktop}) {
        SCOPED_TRACE(int(desk));
        for (const Row& v : T_ON(desk)) {
            const Row* base = find_row(v.key);
            ASSERT_NE(base, nullptr) << v.key;
            EXPECT_EQ(names(v.en), names(base->en)) << v.key;
            EXPECT_EQ(names(v.vi), names(base->vi)) << v.key;
        }
        for (const Row& r : T()) {
            const Row* shown = find_row_on(r.key, desk);
            for (const char* text : {shown->en, shown->vi})
                EXPECT_FALSE(text_of(text).contains(QStringLiteral("Finder"))) << r.key;
        }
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

// Message lookup: fall-back order, placeholders and their specs, the key-glyph
// rewrite, the interface language fixed from the settings, and the table's
// own consistency.
#include "settings/i18n.h"
#include "common/textfmt.h"
#include "settings/i18n_table.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "fixtures/fixtures.h"

#include <functional>
#include <ostream>
#include <string>

using namespace morvane;
using namespace morvane::i18n;

namespace {

// The lookup is held as a callable, so it runs inside the test body, after main has set up the
// settings, rather than when the cases are built.
struct LookupCase {
    const char* what;
    std::function<QString()> call;
    QString expected;
};

// Failure output shows the description instead of the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, Answers) { EXPECT_EQ(GetParam().call(), GetParam().expected) << GetParam().what; }

// Descriptions contain spaces, which gtest does not allow in test names, so the cases are named by
// their index.
INSTANTIATE_TEST_SUITE_P(
    FallBackAndFill, Lookup,
    ::testing::Values(
        LookupCase{"unknown key answers itself", [] { return t_in("en", "no.such_key"); },
                   QStringLiteral("no.such_key")},
        LookupCase{"unknown key stays unformatted with values",
                   [] {
                       // An unknown key comes back as itself and is never run through fill, even
                       // when values are given.
                       return t_in("vi", "no.such_key", {{"name", "x"}});
                   },
                   QStringLiteral("no.such_key")},
        LookupCase{"named value filled, English",
                   [] {
                       // Values are passed as name and value pairs; the name matches the braces in
                       // the table text.
                       return t_in("en", "dyn.saved", {{"name", "clip.gif"}});
                   },
                   QStringLiteral("Saved · clip.gif")},
        LookupCase{"named value filled, Vietnamese",
                   [] {
                       return t_in("vi", "dyn.saved", {{"name", "clip.gif"}});
                   },
                   QStringLiteral("Đã lưu · clip.gif")},
        LookupCase{"no values: braces kept", [] { return t_in("en", "dyn.saved"); }, QStringLiteral("Saved · {name}")},
        LookupCase{"t_in ignores the interface language", [] { return t_in("vi", "lang.restart_now"); },
                   QStringLiteral("Mở lại ngay")},
        LookupCase{"language without texts falls back to English", [] { return t_in("th", "lang.restart_now"); },
                   QStringLiteral("Reopen now")},
        LookupCase{"empty in every language answers the key", [] { return t_in("vi", "about.free"); },
                   QStringLiteral("about.free")},
        LookupCase{"several values, line breaks kept",
                   [] {
                       // A text can take several values, and its "\n\n" breaks pass through
                       // unchanged.
                       return t_in("en", "dyn.unreadable", {{"err", "MediaError: bad"}, {"kinds", "K"}});
                   },
                   QStringLiteral("Can’t read this file.\n\nMediaError: bad\n\nK")},
        LookupCase{"unused extra values are harmless",
                   [] {
                       return t_in("en", "dyn.saved", {{"name", "a.gif"}, {"n", 3}});
                   },
                   QStringLiteral("Saved · a.gif")},
        LookupCase{"integers",
                   [] {
                       return t_in("en", "grade.out_size", {{"w", 640}, {"h", 360}});
                   },
                   QStringLiteral("GIF will be 640 × 360")},
        LookupCase{"secs:.0f rounds to whole seconds",
                   [] {
                       // ".0f" rounds 12.6 up to 13.
                       return t_in("en", "dyn.rev_trimmed", {{"secs", 12.6}});
                   },
                   QStringLiteral("Range too long, reverse preview drops the first 13 s")},
        LookupCase{"secs:.0f takes an integer too",
                   [] {
                       // An integer 7 is accepted where the spec asks for a float.
                       return t_in("vi", "dyn.rev_trimmed", {{"secs", 7}});
                   },
                   QStringLiteral("Đoạn dài quá, xem ngược bỏ 7 giây đầu")},
        LookupCase{"pct:g drops trailing zeros",
                   [] {
                       // "g" writes 50.0 as "50", with no trailing ".0".
                       return t_in("en", "dyn.speed_set", {{"pct", 50.0}});
                   },
                   QStringLiteral("Speed 50%")},
        LookupCase{"pct:g keeps a fraction",
                   [] {
                       return t_in("en", "dyn.speed_set", {{"pct", 12.5}});
                   },
                   QStringLiteral("Speed 12.5%")},
        LookupCase{"pct:g takes an integer too",
                   [] {
                       return t_in("vi", "dyn.speed_set", {{"pct", 150}});
                   },
                   QStringLiteral("Tốc độ 150%")},
        LookupCase{"a missing value leaves the text unfilled",
                   [] {
                       // One missing value leaves the whole text unfilled: even the supplied name
                       // stays in braces.
                       return t_in("en", "dyn.grabbed", {{"name", "a.png"}});
                   },
                   QStringLiteral("Grabbed · {w}×{h} · {name}")},
        LookupCase{"a value that does not fit its spec leaves the text unfilled",
                   [] {
                       // A text given where the spec asks for a number leaves the text as it is
                       // instead of throwing.
                       return t_in("en", "dyn.speed_set", {{"pct", "fast"}});
                   },
                   QStringLiteral("Speed {pct:g}%")},
        LookupCase{"the question's Yes, Vietnamese", [] { return t_in("vi", "dlg.yes"); }, QStringLiteral("Có")},
        LookupCase{"the question's No, Vietnamese", [] { return t_in("vi", "dlg.no"); }, QStringLiteral("Không")},
        LookupCase{"an updater reason, English",
                   [] {
                       return t_in("en", "upd.not_newer", {{"ver", "3.6.9"}});
                   },
                   QStringLiteral("the download (3.6.9) is not newer than the running copy")},
        LookupCase{"an updater reason, Vietnamese",
                   [] {
                       return t_in("vi", "upd.not_newer", {{"ver", "3.6.9"}});
                   },
                   QStringLiteral("bản tải về (3.6.9) không mới hơn bản đang chạy")},
        LookupCase{"an updater reason with a count, English",
                   [] {
                       return t_in("en", "upd.timeout", {{"secs", 20}});
                   },
                   QStringLiteral("the server didn’t answer within 20 seconds")},
        LookupCase{"non-ASCII values survive",
                   [] {
                       // Curly quotes and Vietnamese letters in a value are kept as they are.
                       return t_in("en", "dyn.saved", {{"name", QStringLiteral("Ảnh “mới”.gif")}});
                   },
                   QStringLiteral("Saved · Ảnh “mới”.gif")}),
    [](const auto& info) { return std::to_string(info.index); });

// Unclosed braces, stray closing braces, positional and empty names, a spec the value does not
// fit, and a conversion flag must each neither throw nor return an empty string.
TEST(Fill, BadPlaceholdersNeverThrow) {
    for (const char* text : {"{", "}", "{name", "{0}", "{:d}", "{name:.0f}", "{name!r}", "{{}}{name}}"}) {
        const QString in = QString::fromUtf8(text);
        QString out;
        EXPECT_NO_THROW(out = fill(in, {{"name", "x"}})) << text;
        EXPECT_FALSE(out.isEmpty()) << text;
    }
    // Doubled braces are literal braces once the text is filled.
    EXPECT_EQ(fill(QStringLiteral("{{x}} {name}"), {{"name", "y"}}), QStringLiteral("{x} y"));
}

// Numbers in messages carry the decimal mark of the language asked for.
TEST(Numbers, EachLanguageWritesItsOwnMark) {
    struct Case {
        const char* lang;
        const char* key;
        double value;
        const char* want;
    };
    // With ".0f", 12.5 gives 12 while 2.75 gives 3, so exact halves are not always rounded up.
    const Case cases[] = {
        {"en", "dyn.speed_set", 12.5, "Speed 12.5%"},
        {"vi", "dyn.speed_set", 12.5, "Tốc độ 12,5%"},
        {"en", "dyn.speed_set", 150, "Speed 150%"},
        {"vi", "dyn.speed_set", 150, "Tốc độ 150%"},
        {"en", "dyn.rev_trimmed", 12.5, "Range too long, reverse preview drops the first 12 s"},
        {"vi", "dyn.rev_trimmed", 2.75, "Đoạn dài quá, xem ngược bỏ 3 giây đầu"},
    };
    for (const Case& c : cases) {
        // Each key takes one value, named "pct" or "secs".
        const char* name = std::string_view(c.key) == "dyn.speed_set" ? "pct" : "secs";
        EXPECT_EQ(t_in(c.lang, c.key, {{name, c.value}}), QString::fromUtf8(c.want)) << c.lang << " " << c.key;
    }
    // Whole numbers given for a float spec, and the mark given to fill itself.
    EXPECT_EQ(fill(QStringLiteral("{n:.1f} s"), {{"n", 4}}, QLatin1Char(',')), QStringLiteral("4,0 s"));
    // Without the argument the mark is '.'.
    EXPECT_EQ(fill(QStringLiteral("{n:.2f}"), {{"n", 0.5}}), QStringLiteral("0.50"));
    // Width and alignment still apply: "2,5" is padded on the left to six characters.
    EXPECT_EQ(fill(QStringLiteral("{n:>6.1f}|"), {{"n", 2.5}}, QLatin1Char(',')), QStringLiteral("   2,5|"));
    // Integers and texts are left as they are: the mark is for decimals only.
    EXPECT_EQ(fill(QStringLiteral("{n} · {s}"), {{"n", 1000}, {"s", "v1.2"}}, QLatin1Char(',')),
              QStringLiteral("1000 · v1.2"));
}

// The interface language (Vietnamese here, see main) gives every number form
// of the window its mark.
TEST(Numbers, InterfaceLanguageGivesTheMarkToEveryForm) {
    // Both accessors give the interface language's mark, ',' for Vietnamese.
    EXPECT_EQ(mark(), QLatin1Char(','));
    EXPECT_EQ(decimal_mark(), QLatin1Char(','));
    // vn swaps the decimal point inside a number that is already written out.
    EXPECT_EQ(vn(QStringLiteral("12.5 fps")), QStringLiteral("12,5 fps"));
    EXPECT_EQ(shown(29.97), QStringLiteral("29,97"));
    // 1572864 bytes is 1.5 × 1048576, shown as "1,5 MB".
    EXPECT_EQ(human_size(1572864), QStringLiteral("1,5 MB"));
    // 1625 / 25 = 65 seconds, shown as "1:05,0".
    EXPECT_EQ(dur_text(1625, 25), QStringLiteral("1:05,0"));
    EXPECT_EQ(t("dyn.speed_set", {{"pct", 62.5}}), QStringLiteral("Tốc độ 62,5%"));
    // The media layer's own texts come from the table too.
    EXPECT_EQ(ui_text("media.no_video", "x"), t("media.no_video"));
    // An unknown key gives the key itself, not the "x" passed with it.
    EXPECT_EQ(ui_text("no.such_key", "x"), QStringLiteral("no.such_key"));
}

struct PhimCase {
    QString in;
    bool windows;
    QString expected;
};

// Each glyph is replaced where it stands, so the order of the keys is kept: in "⌃⌥⌘F" both ⌃ and ⌘
// become "Ctrl+", giving two Ctrl. With the flag off, the text is returned unchanged.
TEST(Phim, RewritesGlyphsInOrderOnlyWhenAsked) {
    const PhimCase cases[] = {
        {QStringLiteral("Show/hide the adjust column  (⇧⌘G)"), true,
         QStringLiteral("Show/hide the adjust column  (Shift+Ctrl+G)")},
        {QStringLiteral("Clear IN / OUT  (⌥X)"), true, QStringLiteral("Clear IN / OUT  (Alt+X)")},
        {QStringLiteral("⌃⌥⌘F"), true, QStringLiteral("Ctrl+Alt+Ctrl+F")},
        {QStringLiteral("⌘C"), true, QStringLiteral("Ctrl+C")},
        {QString(), true, QString()},
        {QStringLiteral("no glyphs"), true, QStringLiteral("no glyphs")},
        {QStringLiteral("Show/hide the adjust column  (⇧⌘G)"), false,
         QStringLiteral("Show/hide the adjust column  (⇧⌘G)")},
    };
    for (const auto& c : cases) EXPECT_EQ(phim_on(c.in, c.windows), c.expected) << c.in.toStdString();
}

// The test program's settings ask for Vietnamese (see main), so LANG is "vi".
TEST(Lang, FixedFromTheSettingsAndUsedByT) {
    // LANG is fixed from the "language" setting written in main, before any lookup.
    EXPECT_EQ(LANG(), QStringLiteral("vi"));
    EXPECT_EQ(t("lang.restart_now"), QStringLiteral("Mở lại ngay"));
    EXPECT_EQ(t("dyn.saved", {{"name", "clip.gif"}}), QStringLiteral("Đã lưu · clip.gif"));
    EXPECT_EQ(t("no.such_key"), QStringLiteral("no.such_key"));
    // A later change of the setting waits for the next start.
    settings::set("language", "en");
    EXPECT_EQ(LANG(), QStringLiteral("vi"));
    EXPECT_EQ(t("lang.restart_now"), QStringLiteral("Mở lại ngay"));
}

// t rewrites the key glyphs on every platform but macOS; t_in never does.
TEST(Lang, TKeepsMacGlyphsOnlyOnMacOs) {
#ifdef Q_OS_MACOS
    EXPECT_TRUE(t("bar.toggle_grade").endsWith(QStringLiteral("(⇧⌘G)")));
#else
    EXPECT_TRUE(t("bar.toggle_grade").endsWith(QStringLiteral("(Shift+Ctrl+G)")));
#endif
    // t_in never rewrites.
    EXPECT_TRUE(t_in("en", "bar.toggle_grade").endsWith(QStringLiteral("(⇧⌘G)")));
}

// The order of LANGS is the order of the offered choices, each named in its own language; FALLBACK
// is the language used when one has no text.
TEST(Languages, OfferedInOrderWithTheirOwnNames) {
    ASSERT_EQ(LANGS().size(), 2u);
    EXPECT_STREQ(LANGS()[0].code, "vi");
    EXPECT_EQ(LANGS()[0].name, QStringLiteral("Tiếng Việt"));
    EXPECT_STREQ(LANGS()[1].code, "en");
    EXPECT_EQ(LANGS()[1].name, QStringLiteral("English"));
    EXPECT_EQ(LANGS_BY_CODE().at(QStringLiteral("vi")), QStringLiteral("Tiếng Việt"));
    EXPECT_EQ(LANGS_BY_CODE().at(QStringLiteral("en")), QStringLiteral("English"));
    EXPECT_STREQ(FALLBACK, "en");
}

// ---- The table itself ---------------------------------------------------------

QSet<QString> placeholders(const QString& text) {
    // Skips "{{" through the lookbehind and captures a lowercase name with an optional ":spec";
    // names containing digits are not matched.
    static const QRegularExpression re(QStringLiteral("(?<!\\{)\\{([a-z_]+)(?::[^}]*)?\\}"));
    QSet<QString> names;
    for (auto it = re.globalMatch(text); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

TEST(Table, KeysAreUniqueAndWellFormed) {
    static const QRegularExpression key_re(QStringLiteral("^[a-z_]+\\.[a-z_0-9]+$"));
    QSet<QString> seen;
    for (const Row& r : T()) {
        // Built from data and size, so the key does not have to end in a terminator.
        const QString key = QString::fromUtf8(r.key.data(), static_cast<qsizetype>(r.key.size()));
        EXPECT_TRUE(key_re.match(key).hasMatch()) << r.key;
        EXPECT_FALSE(seen.contains(key)) << "duplicate " << r.key;
        seen.insert(key);
        // find_row must return this very row, not an equal copy, so each key finds its own row.
        EXPECT_EQ(find_row(r.key), &r) << r.key;
    }
}

TEST(Table, EveryRowHasBothLanguagesWithTheSamePlaceholders) {
    for (const Row& r : T()) {
        const QString en = QString::fromUtf8(r.en), vi = QString::fromUtf8(r.vi);
        // The about page's two paragraphs are empty in both languages by design.
        if (r.key != "about.free" && r.key != "about.warranty") {
            EXPECT_FALSE(en.trimmed().isEmpty()) << r.key;
            EXPECT_FALSE(vi.trimmed().isEmpty()) << r.key;
        }
        // Both languages must use the same placeholder names, or a caller's values would fill only
        // one of them.
        EXPECT_EQ(placeholders(en), placeholders(vi)) << r.key;
    }
}

TEST(Table, EveryTextFillsCleanlyWhenGivenAllItsValues) {
    for (const Row& r : T()) {
        for (const char* lang : {"en", "vi"}) {
            // Gets the row's text for the language being checked.
            const QString text = QString::fromUtf8(r.in(lang));
            std::vector<std::string> names;
            for (const QString& n : placeholders(text)) names.push_back(n.toStdString());
            // Texts without placeholders are not filled by callers, so they are skipped.
            if (names.empty()) continue;
            // A number where a spec asks for one, text elsewhere.
            std::vector<Arg> args;
            for (const std::string& n : names) {
                // A placeholder followed by ':' carries a spec and gets the number 1.5; the others
                // get the text "V".
                const bool spec = text.contains(QStringLiteral("{%1:").arg(QString::fromStdString(n)));
                // The name pointers refer into `names`, which must outlive `args` until fill has
                // run.
                args.push_back({n.c_str(), spec ? Value(1.5) : Value("V")});
            }
            QString out;
            // fill takes a braced list, which a vector cannot be spread into, so each count up to
            // eight is written out.
            switch (args.size()) {
                case 1:
                    out = fill(text, {args[0]});
                    break;
                case 2:
                    out = fill(text, {args[0], args[1]});
                    break;
                case 3:
                    out = fill(text, {args[0], args[1], args[2]});
                    break;
                case 4:
                    out = fill(text, {args[0], args[1], args[2], args[3]});
                    break;
                case 5:
                    out = fill(text, {args[0], args[1], args[2], args[3], args[4]});
                    break;
                case 6:
                    out = fill(text, {args[0], args[1], args[2], args[3], args[4], args[5]});
                    break;
                case 7:
                    out = fill(text, {args[0], args[1], args[2], args[3], args[4], args[5], args[6]});
                    break;
                case 8:
                    out = fill(text, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]});
                    break;
                default:
                    // FAIL ends the whole test here, so a row with more placeholders needs a new
                    // case above.
                    FAIL() << "more placeholders than this test fills: " << r.key;
            }
            EXPECT_NE(out, text) << r.key << " " << lang;
            // Any '{' left means a placeholder went unfilled; an escaped "{{" would also leave one
            // after filling.
            EXPECT_FALSE(out.contains(QLatin1Char('{'))) << r.key << " " << lang;
        }
    }
}

// An English text with Vietnamese letters in it is a text that was never
// translated (the letters below appear in no English word).
TEST(Table, EnglishTextsCarryNoVietnameseLetters) {
    // The listed letters and the range stand for Vietnamese letters, which no English word uses.
    static const QRegularExpression vietnamese(QStringLiteral("[ăâđêôơưĂÂĐÊÔƠƯ\\x{1EA0}-\\x{1EF9}]"));
    for (const Row& r : T()) {
        const QString en = QString::fromUtf8(r.en);
        EXPECT_FALSE(vietnamese.match(en).hasMatch()) << r.key << ": " << en.toStdString();
    }
}

TEST(Table, ShortcutHintsMatchAcrossLanguages) {
    // Matches a hint set off by two spaces and parentheses that holds at least one key glyph.
    static const QRegularExpression inner(QStringLiteral("  \\(([^()]*[⇧⌘⌥⌃][^()]*)\\)"));
    for (const Row& r : T()) {
        const QString en = QString::fromUtf8(r.en), vi = QString::fromUtf8(r.vi);
        const auto me = inner.match(en);
        if (!me.hasMatch()) continue;
        const auto mv = inner.match(vi);
        // An English hint requires the same hint in the Vietnamese text; the first row without one
        // stops the test.
        ASSERT_TRUE(mv.hasMatch()) << r.key;
        EXPECT_EQ(me.captured(1), mv.captured(1)) << r.key;
    }
}

}  // namespace

// Runs fake_home before set, so the settings land in the throw-away home.
int main(int argc, char** argv) {
    // Settings live in a throw-away home; they ask for Vietnamese before the
    // first lookup fixes the interface language.
    fixtures::fake_home();
    // Must come before any lookup, because the first lookup fixes the interface language for the
    // whole run.
    settings::set("language", "vi");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

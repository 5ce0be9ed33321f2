// The manual page and the licence files: man renders the page without a
// warning, the page names every switch that --help lists, its exit codes and
// the folders it reads; the licence is the full GPL-3 text.
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace {

QString manual_file() { return fixtures::source_dir() + QStringLiteral("/packaging/linux/morvane.1"); }

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page as man shows it, 80 columns, hyphenation and justification left
// as man does them. `warnings` gets what groff complained about.
QString rendered(QByteArray* warnings = nullptr) {
    const auto r = fixtures::run(
        QStringLiteral("man"),
        {QStringLiteral("--warnings=all"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
         manual_file()},
        60000, {},
        {QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("MANWIDTH=80"), QStringLiteral("MAN_KEEP_FORMATTING="),
         QStringLiteral("MANPAGER=cat"), QStringLiteral("PAGER=cat")});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    if (warnings) *warnings = r.err;
    return QString::fromUtf8(r.out);
}

class ManualPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) GTEST_SKIP() << "man is not installed";
    }
};

TEST_F(ManualPage, RendersWithoutWarnings) {
    QByteArray warnings;
    const QString page = rendered(&warnings);
    EXPECT_TRUE(warnings.trimmed().isEmpty()) << warnings.constData();
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"})
        EXPECT_TRUE(page.contains(QLatin1Char('\n') + QLatin1String(section) + QLatin1Char('\n'))) << section;
    // The whatis line that apropos and the desktop's help browsers index.
    EXPECT_TRUE(page.contains(QStringLiteral("morvane - cut a frame-accurate range of a video into an animated GIF")));
}

TEST_F(ManualPage, NamesEverySwitchThatHelpLists) {
    const auto help = fixtures::run(fixtures::exe(), {QStringLiteral("--help")});
    ASSERT_EQ(help.code, 0) << help.err.constData();
    // Each option line of --help begins with its switches: "  -o, --output <OUT.gif>  ...".
    QSet<QString> switches;
    const QRegularExpression option(QStringLiteral("^  (-\\S.*?)(?:  |$)"));
    const QRegularExpression name(QStringLiteral("--?[a-z][a-z0-9-]*"));
    for (const QString& line : QString::fromUtf8(help.out).split(QLatin1Char('\n'))) {
        const auto m = option.match(line);
        if (!m.hasMatch()) continue;
        for (auto it = name.globalMatch(m.captured(1)); it.hasNext();) switches.insert(it.next().captured());
    }
    ASSERT_GE(switches.size(), 25) << help.out.constData();  // the parse found the table
    const QString page = rendered();
    for (const QString& s : switches) {
        // A switch as a term of its own: at a line's start, or after ", " or a blank.
        const QRegularExpression term(
            QStringLiteral("(^|[\\s,|(\\[])") + QRegularExpression::escape(s) + QStringLiteral("($|[\\s,|)\\]])"),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(term.match(page).hasMatch()) << s.toStdString();
    }
}

TEST_F(ManualPage, GivesTheExitCodesAndTheFoldersItUses) {
    const QString page = rendered();
    const QString status =
        page.section(QStringLiteral("\nEXIT STATUS\n"), 1).section(QStringLiteral("\nENVIRONMENT\n"), 0, 0);
    for (const char* code : {"0", "1", "2", "130", "143"})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\s+") + QLatin1String(code) + QStringLiteral("\\s"),
                                       QRegularExpression::MultilineOption)
                        .match(status)
                        .hasMatch())
            << code;
    for (const char* named : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                              "$XDG_CONFIG_HOME/morvane/settings.json", "$XDG_CACHE_HOME/morvane/", "WAYLAND_DISPLAY"})
        EXPECT_TRUE(page.contains(QLatin1String(named))) << named;
}

TEST(Licence, IsTheFullTextOfTheGplVersion3) {
    const QByteArray licence = read_all(fixtures::source_dir() + QStringLiteral("/LICENSE"));
    ASSERT_FALSE(licence.isEmpty());
    EXPECT_TRUE(licence.startsWith(
        "                    GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"));
    EXPECT_TRUE(licence.contains("END OF TERMS AND CONDITIONS"));
    const QByteArray system = read_all(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    if (!system.isEmpty()) {
        EXPECT_EQ(licence, system);
    }
}

TEST(Licence, ReadmeSaysItAtTheTop) {
    const QString readme = QString::fromUtf8(read_all(fixtures::source_dir() + QStringLiteral("/README.md")));
    EXPECT_TRUE(readme.section(QStringLiteral("\n\n"), 0, 1).contains(QStringLiteral("GPL-3.0-or-later")))
        << readme.left(300).toStdString();
}

}  // namespace

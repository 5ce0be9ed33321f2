// Every text a person reads comes from the message table in the chosen
// language: no string literal in the program's code carries a Vietnamese
// letter outside the table. The few places that print Vietnamese on purpose
// are listed with their reason. The scan runs on the real tree and, to show
// that it sees a fault, on a small source text with faults and look-alikes.
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace {

// Letters of Vietnamese that are not ASCII: the vowels with their marks and
// tones, and đ, in both cases.
const QString VIETNAMESE_LETTERS = QStringLiteral(
    u"àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ"
    u"ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐ");

bool has_vietnamese(const QString& text) {
    for (const QChar c : text)
        if (VIETNAMESE_LETTERS.contains(c)) return true;
    return false;
}

struct Found {
    int line;
    QString literal;
};

// The string and character literals of C++ source `code` (comments skipped,
// raw strings and escaped quotes understood) that hold a Vietnamese letter.
QList<Found> vietnamese_literals(const QString& code) {
    QList<Found> out;
    int line = 1;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = code[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (code.mid(i, 2) == QLatin1String("//")) {
            while (i < n && code[i] != u'\n') ++i;
        } else if (code.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = code.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(code.mid(i, stop - i).count(u'\n'));
            i = stop;
        } else if (c == u'R' && i + 1 < n && code[i + 1] == u'"' && (i == 0 || !code[i - 1].isLetterOrNumber())) {
            // R"delim( … )delim"
            const qsizetype open = code.indexOf(u'(', i + 2);
            if (open < 0) break;
            const QString close = u')' + code.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = code.indexOf(close, open + 1);
            const qsizetype stop = end < 0 ? n : end + close.size();
            const QString literal = code.mid(i, stop - i);
            if (has_vietnamese(literal)) out << Found{line, literal};
            line += int(literal.count(u'\n'));
            i = stop;
        } else if (c == u'"' || c == u'\'') {
            // A quote inside a number (1'000'000) is a digit separator.
            if (c == u'\'' && i > 0 && code[i - 1].isLetterOrNumber() && i + 1 < n && code[i + 1].isDigit()) {
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && code[j] != c && code[j] != u'\n') j += code[j] == u'\\' ? 2 : 1;
            const QString literal = code.mid(i, j + 1 - i);
            if (has_vietnamese(literal)) out << Found{line, literal};
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Files that print Vietnamese on purpose, by path under src/, and why.
const QMap<QString, const char*> ALLOWED{
    {QStringLiteral("settings/i18n_table.cpp"), "the message table itself"},
    {QStringLiteral("settings/i18n.cpp"), "each language's own name in the language list"},
    {QStringLiteral("packaging/modes/info.cpp"), "--info: a diagnostic mode, printed in Vietnamese"},
    {QStringLiteral("packaging/modes/dllcheck.cpp"), "--dllcheck: a diagnostic mode, printed in Vietnamese"},
    {QStringLiteral("packaging/modes/selftest.cpp"), "--selftest: a diagnostic mode, printed in Vietnamese"},
    {QStringLiteral("packaging/modes/dispatch.cpp"), "--selftest's usage line and the splash's start-up texts"},
    {QStringLiteral("update/cli.cpp"), "--updatetest and --updateinstall: diagnostic modes, printed in Vietnamese"},
    {QStringLiteral("ui/app/startup.cpp"), "--guicheck and --timing lines, and the splash's start-up text"},
    {QStringLiteral("ui/splash/splash.h"), "the splash's rotating start-up texts"},
};

// Every literal with a Vietnamese letter in `src` outside ALLOWED, one line each.
QStringList faults_in(const QString& src) {
    QStringList out;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.in")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(src).relativeFilePath(path);
        if (ALLOWED.contains(rel)) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            out << rel + QStringLiteral(": unreadable");
            continue;
        }
        for (const Found& v : vietnamese_literals(QString::fromUtf8(f.readAll())))
            out << QStringLiteral("%1:%2: %3").arg(rel).arg(v.line).arg(v.literal);
    }
    out.sort();
    return out;
}

TEST(WindowLanguage, NoVietnameseTextOutsideTheMessageTable) {
    const QString src = QStringLiteral(MORVANE_SOURCE_DIR "/src");
    ASSERT_TRUE(QFileInfo::exists(src + QStringLiteral("/settings/i18n_table.cpp")));
    const QStringList faults = faults_in(src);
    EXPECT_TRUE(faults.isEmpty()) << "texts to move into the message table:\n" << faults.join(u'\n').toStdString();
    // Every allowed file still exists, so the list cannot outlive its reason.
    for (auto it = ALLOWED.begin(); it != ALLOWED.end(); ++it)
        EXPECT_TRUE(QFileInfo::exists(src + u'/' + it.key())) << it.key().toStdString() << ": " << it.value();
}

TEST(WindowLanguage, ScanFindsLiteralsAndSkipsCommentsAndLookAlikes) {
    const QString code = QStringLiteral(
        u"// Badge: \"NGƯỢC\" in a comment is fine\n"
        u"/* so is \"Lưu GIF\"\n   across lines */\n"
        u"parts << QStringLiteral(\"NGƯỢC\");\n"  // line 4
        u"auto a = \"plain \\\"quoted\\\" English\"; auto b = 1'000'000;\n"
        u"auto c = u8\"File không có video\"; // and a tail comment: đ\n"  // line 6
        u"auto d = R\"x(raw \"Tất cả file\" text)x\";\n"                   // line 7
        u"auto e = 'đ';\n"                                                 // line 8
        u"auto f = \"naïve café\"; auto g = \"12,5 fps · ×\";\n"           // é is Vietnamese too
        u"auto h = QStringLiteral(\"only ASCII\");\n");
    const QList<Found> found = vietnamese_literals(code);
    QList<int> lines;
    for (const Found& f : found) lines << f.line;
    EXPECT_EQ(lines, (QList<int>{4, 6, 7, 8, 9}));
    ASSERT_EQ(found.size(), 5);
    EXPECT_EQ(found[0].literal, QStringLiteral(u"\"NGƯỢC\""));
    EXPECT_EQ(found[1].literal, QStringLiteral(u"\"File không có video\""));
    EXPECT_EQ(found[2].literal, QStringLiteral(u"R\"x(raw \"Tất cả file\" text)x\""));
    EXPECT_EQ(found[4].literal, QStringLiteral(u"\"naïve café\""));
}

}  // namespace

// The portable parts of the Win32 form: the file-drop block byte for byte,
// and the retried opening of a clipboard another program holds.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <vector>

#include "ui/clipboard/winparts.h"

using morvane::clipboard::dropfiles_block;
using morvane::clipboard::open_with_retry;

namespace {

// The 20-byte header every one-file block starts with.
QByteArray header() {
    return QByteArray::fromHex(
        "14000000"
        "00000000"
        "00000000"
        "00000000"
        "01000000");
}

struct Case {
    const char* label;
    QString path;
    QByteArray utf16le;  // the path's bytes, without the terminators
};

}  // namespace

TEST(DropfilesBlock, HeaderPathAndDoubleNull) {
    const Case cases[] = {
        {"ascii", QStringLiteral("C:\\a.gif"), QByteArray::fromHex("43003a005c0061002e00670069006600")},
        // Vietnamese letters in the BMP: "Ả" is U+1EA2, "ộ" is U+1ED9.
        {"vietnamese", QStringLiteral(u"D:\\Ảnh\\ộ.gif"),
         QByteArray::fromHex("44003a005c00a21e6e0068005c00d91e2e00670069006600")},
        // A character outside the BMP travels as a surrogate pair (U+1F600 -> D83D DE00).
        {"surrogate pair", QString::fromUtf8("C:\\\xF0\x9F\x98\x80.gif"),
         QByteArray::fromHex("43003a005c003dd800de2e00670069006600")},
        // CJK and a space, as in a user's folder name.
        {"cjk", QStringLiteral(u"C:\\猫 x"), QByteArray::fromHex("43003a005c002b7320007800")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray block = dropfiles_block(c.path);
        EXPECT_EQ(block.toHex(), (header() + c.utf16le + QByteArray(4, '\0')).toHex());
        EXPECT_EQ(block.size(), 20 + 2 * c.path.size() + 4);
    }
}

TEST(OpenWithRetry, GivesUpAfterTwelveAttemptsFiftyMillisecondsApart) {
    struct Case {
        const char* label;
        int free_on_attempt;  // 0: never
        bool opened;
        int attempts;
    } cases[] = {
        {"free at once", 1, true, 1},
        {"free on the fifth attempt", 5, true, 5},
        {"free on the last attempt", 12, true, 12},
        {"held throughout", 0, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int attempts = 0;
        std::vector<int> sleeps;
        const bool opened =
            open_with_retry([&] { return ++attempts == c.free_on_attempt; }, [&](int ms) { sleeps.push_back(ms); });
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(sleeps, std::vector<int>(size_t(c.attempts - 1), 50));
    }
}

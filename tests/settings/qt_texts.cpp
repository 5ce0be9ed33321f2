// Qt's own texts (the file dialog, the standard buttons, a text field's menu)
// read in the interface language from the message table.
#include "settings/i18n.h"
#include "settings/i18n_qt.h"
#include "settings/i18n_table.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "fixtures/fixtures.h"

using namespace morvane::i18n;

namespace {

// The table's English text of each row is Qt's own source text, so the rows
// cannot drift from what Qt asks for.
TEST(QtTexts, EveryRowIsInTheTableWithQtsOwnTextInEnglish) {
    for (const QtText& q : QT_TEXTS()) {
        const Row* row = find_row(q.key);
        ASSERT_NE(row, nullptr) << q.key;
        EXPECT_STREQ(row->en, q.source) << q.key;
    }
}

// The program's start-up installs the translator in the interface language
// (Vietnamese here, see main): Qt's dialogs then ask it.
TEST(QtTexts, QtAsksAndGetsTheInterfaceLanguage) {
    TableTranslator vi(LANG());
    QCoreApplication::installTranslator(&vi);
    struct Case {
        const char* context;
        const char* source;
        const char* want;
    };
    const Case cases[] = {
        {"QFileDialog", "&Save", "&Lưu"},
        {"QFileDialog", "File &name:", "&Tên file:"},
        {"QPlatformTheme", "Cancel", "Hủy"},
        {"QFileSystemModel", "Date Modified", "Ngày sửa"},
        {"QLineEdit", "&Paste", "&Dán"},
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 đã có.\nThay nó bằng file mới?"},
        // Not ours: Qt's own text stays.
        {"QFileDialog", "Some text Qt may add later", "Some text Qt may add later"},
        {"QPushButton", "&Save", "&Save"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.want)) << c.source;
    QCoreApplication::removeTranslator(&vi);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Save"));
}

TEST(QtTexts, EnglishLeavesEverythingToQt) {
    TableTranslator en(QStringLiteral("en"));
    EXPECT_TRUE(en.isEmpty());
    EXPECT_TRUE(en.translate("QFileDialog", "&Save").isNull());
    EXPECT_FALSE(TableTranslator(QStringLiteral("vi")).isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    // Settings in a throw-away home, asking for Vietnamese before the first
    // lookup fixes the interface language.
    fixtures::fake_home();
    morvane::settings::set("language", "vi");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

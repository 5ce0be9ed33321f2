// The macOS forms of showing a folder and of putting text on the clipboard,
// run against fake "open" and "pbcopy" tools: PATH holds only the fakes'
// folder, and each fake records its arguments and standard input and exits
// with the status the test chose.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/fixtures.h"
#include "ui/clipboard/desktop.h"

using morvane::ui::copy_text_mac;
using morvane::ui::open_folder_mac;

namespace {

class FakeMacTools : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::ensure_app();
        ASSERT_TRUE(tmp.isValid());
        bin = tmp.filePath(QStringLiteral("bin"));
        rec = tmp.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(rec));
        for (const char* tool : {"open", "pbcopy"}) {
            const QString path = bin + u'/' + QLatin1String(tool);
            const QByteArray d = (rec + u'/' + QLatin1String(tool)).toUtf8();
            // Absolute paths: PATH reaches nothing but the fakes.
            fixtures::write_file(path,
                                 "#!/bin/sh\n"
                                 "d='" +
                                     d +
                                     "'\n"
                                     "{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$d.args\"\n"
                                     "/bin/cat > \"$d.stdin\"\n"
                                     "exit \"$(/bin/cat \"$d.code\")\"\n");
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            exit_with(tool, 0);
        }
        old_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8());
    }
    void TearDown() override { qputenv("PATH", old_path); }

    void exit_with(const char* tool, int code) {
        fixtures::write_file(rec + u'/' + QLatin1String(tool) + QStringLiteral(".code"), QByteArray::number(code));
    }
    // The arguments of the tool's last run; {"<not run>"} when it never ran.
    QStringList args(const char* tool) const {
        QFile f(rec + u'/' + QLatin1String(tool) + QStringLiteral(".args"));
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<not run>")};
        QStringList out;
        for (const QByteArray& a : f.readAll().split('\0')) out << QString::fromUtf8(a);
        out.removeLast();  // after the last terminator
        return out;
    }
    // The bytes the tool's last run read on standard input.
    QByteArray input(const char* tool) const {
        QFile f(rec + u'/' + QLatin1String(tool) + QStringLiteral(".stdin"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<not run>");
    }

    QTemporaryDir tmp;
    QString bin, rec;
    QByteArray old_path;
};

// "open" is handed the folder as its one argument, exactly as given: spaces,
// letters outside ASCII and a leading dash that a shell or an option parser
// would take apart stay one argument.
TEST_F(FakeMacTools, OpenGetsTheFolderAsItsOneArgument) {
    const QString folders[] = {
        QStringLiteral(u"/Users/an/Ảnh GIF/Bản nháp đầu"),
        QStringLiteral(u"/tmp/it's \"quoted\" & $HOME; 猫"),
        QStringLiteral("/Volumes/Clips"),
    };
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(open_folder_mac(folder));
        EXPECT_EQ(args("open"), QStringList{folder});
        EXPECT_EQ(input("open"), QByteArray());
    }
}

// "pbcopy" reads the text as UTF-8 on standard input and takes no arguments;
// nothing of the text lands on its command line.
TEST_F(FakeMacTools, PbcopyReadsTheTextAsUtf8OnItsInput) {
    const QString texts[] = {
        QStringLiteral(u"/Users/an/Ảnh GIF/cảnh 1 – đầu.gif"),
        QStringLiteral(u"two lines\nand a tab\there, 猫 and ‘quotes’"),
        QStringLiteral("-n"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(copy_text_mac(text));
        EXPECT_EQ(args("pbcopy"), QStringList());
        EXPECT_EQ(input("pbcopy"), text.toUtf8());
    }
    // Empty text still runs the tool, with empty input: the clipboard is cleared.
    EXPECT_TRUE(copy_text_mac(QString()));
    EXPECT_EQ(input("pbcopy"), QByteArray());
}

// A tool that fails or is missing answers false, never a hang or a crash.
TEST_F(FakeMacTools, FailingOrMissingToolAnswersFalse) {
    const QString folder = QStringLiteral(u"/Users/an/Ảnh GIF");
    exit_with("open", 1);
    EXPECT_FALSE(open_folder_mac(folder));
    EXPECT_EQ(args("open"), QStringList{folder});
    exit_with("pbcopy", 3);
    EXPECT_FALSE(copy_text_mac(QStringLiteral("x")));
    EXPECT_EQ(input("pbcopy"), QByteArray("x"));

    QFile::remove(bin + QStringLiteral("/open"));
    QFile::remove(bin + QStringLiteral("/pbcopy"));
    EXPECT_FALSE(open_folder_mac(folder));
    EXPECT_FALSE(copy_text_mac(QStringLiteral("x")));
}

}  // namespace

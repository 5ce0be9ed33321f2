// The desktop integration and the Debian package: the desktop entry and the
// AppStream metadata pass their validators, the package built by CPack from
// this build holds what an installed copy needs, and the program unpacked
// from it runs and finds its own assets (never the source tree's).
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString APP_ID = QStringLiteral("vn.tessoral.morvane");
const QByteArray ASSETS_MISSING = "icon assets are missing";

QString build_dir() { return QFileInfo(fixtures::exe()).absolutePath(); }
QString desktop_file() { return fixtures::source_dir() + QStringLiteral("/packaging/linux/") + APP_ID + ".desktop"; }
QString metainfo_file() { return build_dir() + QStringLiteral("/packaging/linux/") + APP_ID + ".metainfo.xml"; }

bool have(const QString& tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// The environment a child GUI run gets: the test's display when there is one,
// else the offscreen platform; its own home.
QStringList gui_env(const QString& home) {
    QStringList env{QStringLiteral("HOME=") + home};
    if (qEnvironmentVariableIsEmpty("DISPLAY")) env << QStringLiteral("QT_QPA_PLATFORM=offscreen");
    return env;
}

TEST(DesktopEntry, PassesTheValidatorAndOpensVideosByPath) {
    if (!have(QStringLiteral("desktop-file-validate"))) GTEST_SKIP() << "desktop-file-validate is not installed";
    const auto r = fixtures::run(QStringLiteral("desktop-file-validate"), {desktop_file()});
    EXPECT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    // Warnings count too: the validator prints nothing for a clean file.
    EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.constData();

    QFile f(desktop_file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=morvane %f\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + APP_ID + "\n"));
    const auto categories = text.section(QStringLiteral("\nCategories="), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(categories.split(QLatin1Char(';')).contains(QStringLiteral("AudioVideo"))) << categories.toStdString();
    const auto mimes =
        text.section(QStringLiteral("\nMimeType="), 1).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(';'));
    for (const char* m : {"video/mp4", "video/quicktime", "video/x-matroska", "video/webm"})
        EXPECT_TRUE(mimes.contains(QLatin1String(m))) << m;
}

TEST(AppStream, MetadataPassesTheValidator) {
    if (!have(QStringLiteral("appstreamcli"))) GTEST_SKIP() << "appstreamcli is not installed";
    ASSERT_TRUE(QFileInfo::exists(metainfo_file())) << metainfo_file().toStdString();
    const auto r = fixtures::run(
        QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), metainfo_file()});
    EXPECT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    QFile f(metainfo_file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_FALSE(xml.contains("@PROJECT_VERSION@"));
    EXPECT_TRUE(xml.contains("<launchable type=\"desktop-id\">" + APP_ID.toUtf8() + ".desktop</launchable>"));
    EXPECT_TRUE(xml.contains("<screenshot type=\"default\">"));
    EXPECT_TRUE(xml.contains("<project_license>GPL-3.0-or-later</project_license>"));
}

// One package for every test of the suite, made from this build and kept
// in the build folder until the program changes: each test runs in its own
// process, and packing takes a while. A lock keeps parallel runs from packing
// at the same time.
class DebianPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!have(QStringLiteral("cpack")) || !have(QStringLiteral("dpkg-deb")) ||
            !have(QStringLiteral("dpkg-shlibdeps"))) {
            _skip = "cpack, dpkg-deb or dpkg-shlibdeps is not installed";
            return;
        }
        const QString out = build_dir() + QStringLiteral("/test-package");
        QLockFile lock(out + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(900000)) return;
        const auto find = [&] {
            const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
            return debs.size() == 1 ? QDir(out).filePath(debs.first()) : QString();
        };
        const QString kept = find();
        if (!kept.isEmpty() && QFileInfo(kept).lastModified() > QFileInfo(fixtures::exe()).lastModified()) {
            _deb = kept;
            return;
        }
        QDir(out).removeRecursively();
        const auto r = fixtures::run(
            QStringLiteral("cpack"),
            {QStringLiteral("--config"), build_dir() + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), out},
            600000);
        _pack_log = r.out + r.err;
        if (r.code == 0) _deb = find();
    }
    void SetUp() override {
        if (_skip) GTEST_SKIP() << _skip;
        ASSERT_FALSE(_deb.isEmpty()) << _pack_log.constData();
    }

    static QString field(const char* name) {
        return QString::fromUtf8(
            fixtures::run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), _deb, QLatin1String(name)}).out.trimmed());
    }

    // The package unpacked into a fresh folder; returns that folder.
    static QString unpack(const QTemporaryDir& into) {
        const auto r = fixtures::run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), _deb, into.path()});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        return into.path();
    }

    static inline QString _deb;
    static inline QByteArray _pack_log;
    static inline const char* _skip = nullptr;
};

TEST_F(DebianPackage, HoldsTheProgramItsAssetsAndTheDesktopFilesUnderUsr) {
    const auto r = fixtures::run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), _deb});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QStringList files;
    for (const QByteArray& line : r.out.split('\n')) {
        const QString path = QString::fromUtf8(line).section(QLatin1Char(' '), -1);
        if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) files << path.mid(1);  // "./usr/..." -> "/usr/..."
    }
    QStringList expected{QStringLiteral("/usr/bin/morvane"),
                         QStringLiteral("/usr/share/applications/") + APP_ID + ".desktop",
                         QStringLiteral("/usr/share/metainfo/") + APP_ID + ".metainfo.xml",
                         QStringLiteral("/usr/share/morvane/assets/loop.png"),
                         QStringLiteral("/usr/share/man/man1/morvane.1.gz"),
                         QStringLiteral("/usr/share/doc/morvane/copyright")};
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512})
        expected << QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID);
    for (const QString& e : expected) EXPECT_TRUE(files.contains(e)) << e.toStdString();
    // Nothing of the build's own: no test programs, tools or libraries.
    for (const QString& f : files) {
        EXPECT_TRUE(f.startsWith(QStringLiteral("/usr/bin/morvane")) || f.startsWith(QStringLiteral("/usr/share/")))
            << f.toStdString();
        EXPECT_FALSE(f.contains(QStringLiteral("test"))) << f.toStdString();
    }
}

TEST_F(DebianPackage, DependsOnWhatTheProgramLinksAndOnItsFont) {
    EXPECT_EQ(field("Package"), QStringLiteral("morvane"));
    EXPECT_EQ(field("Architecture"), QStringLiteral("amd64"));
    const QString depends = field("Depends");
    for (const char* dep : {"libavcodec59", "libavformat59", "libavfilter8", "libswscale6", "libqt6widgets6",
                            "libqt6network6", "libfmt9", "fonts-dejavu-core", "qt6-qpa-plugins", "qt6-wayland"})
        EXPECT_TRUE(depends.contains(QLatin1String(dep))) << dep << " missing from: " << depends.toStdString();
}

// The copyright file in the machine-readable form: a header naming the format,
// then paragraphs, each Files paragraph's licence given in full in a
// stand-alone License paragraph (or referring to the system's copy).
TEST_F(DebianPackage, CarriesAMachineReadableCopyrightFileAndTheManualPage) {
    QTemporaryDir root;
    unpack(root);
    QFile f(root.path() + QStringLiteral("/usr/share/doc/morvane/copyright"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_GE(paragraphs.size(), 3) << text.toStdString();
    EXPECT_TRUE(paragraphs[0].startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    EXPECT_TRUE(paragraphs[0].contains(QStringLiteral("\nUpstream-Name: Morvane\n")));
    QStringList used, given;
    for (const QString& p : paragraphs.mid(1)) {
        const QString first = p.section(QLatin1Char('\n'), 0, 0);
        const QString licence = p.section(QStringLiteral("License: "), 1).section(QLatin1Char('\n'), 0, 0);
        if (first.startsWith(QStringLiteral("Files: "))) {
            EXPECT_TRUE(p.contains(QStringLiteral("\nCopyright: "))) << p.toStdString();
            used << licence;
        } else if (first.startsWith(QStringLiteral("License: "))) {
            given << licence;
            // Continuation lines start with a blank; an empty one is " .".
            for (const QString& line : p.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1))
                EXPECT_TRUE(line.startsWith(QLatin1Char(' ')) && line != QStringLiteral(" ")) << line.toStdString();
        }
    }
    EXPECT_EQ(used, QStringList{QStringLiteral("GPL-3.0+")});
    for (const QString& l : used) EXPECT_TRUE(given.contains(l)) << l.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));

    // The installed manual page is the source's, compressed.
    const QString man = root.path() + QStringLiteral("/usr/share/man/man1/morvane.1.gz");
    const auto unzipped = fixtures::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), man});
    ASSERT_EQ(unzipped.code, 0) << unzipped.err.constData();
    QFile source(fixtures::source_dir() + QStringLiteral("/packaging/linux/morvane.1"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(unzipped.out, source.readAll());
}

TEST_F(DebianPackage, IconsAreTheirNamedSize) {
    QTemporaryDir root;
    unpack(root);
    for (const int size : {16, 48, 256, 512}) {
        const QImage icon(root.path() +
                          QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID));
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
        // Drawn, not blank: the centre is opaque.
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST_F(DebianPackage, UnpackedProgramRunsAndFindsItsOwnAssets) {
    QTemporaryDir root, home;
    unpack(root);
    const QString program = root.path() + QStringLiteral("/usr/bin/morvane");
    ASSERT_TRUE(QFileInfo(program).isExecutable());

    const auto info = fixtures::run(program, {QStringLiteral("--info")}, 60000, {}, gui_env(home.path()));
    EXPECT_EQ(info.code, 0) << info.err.constData();
    EXPECT_TRUE(info.out.startsWith("Morvane 3.7")) << info.out.constData();

    const auto check = fixtures::run(program, {QStringLiteral("--guicheck")}, 120000, {}, gui_env(home.path()));
    EXPECT_EQ(check.code, 0) << check.out.constData() << check.err.constData();
    EXPECT_FALSE(check.err.contains(ASSETS_MISSING)) << check.err.constData();

    // The same program without the package's share folder says so: the run
    // above found the package's assets, not the source tree's.
    QTemporaryDir bare;
    const QString lone = bare.path() + QStringLiteral("/morvane");
    ASSERT_TRUE(QFile::copy(program, lone));
    QFile::setPermissions(lone, QFile::permissions(program));
    const auto without = fixtures::run(lone, {QStringLiteral("--guicheck")}, 120000, {}, gui_env(home.path()));
    EXPECT_TRUE(without.err.contains(ASSETS_MISSING)) << without.err.constData();
}

}  // namespace

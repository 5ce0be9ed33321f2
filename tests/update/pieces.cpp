// The updater's local logic: versions, schedule, bundle checks, process rows.
#include "update/updater.h"

#include "fixtures/fixtures.h"
#include "identity/identity.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace morvane::update;

namespace {

// The schedule lives in the settings: keep them away from the real home
// folder. The messages are asked for in Vietnamese before the first lookup.
const QString home = [] {
    // This runs during static initialisation, before any test reads the settings.
    const QString h = fixtures::fake_home();
    morvane::settings::set("language", "vi");
    return h;
}();

// Parent folders are created first, and Truncate replaces any earlier content.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// ---- Versions ------------------------------------------------------------------

TEST(ParseVersion, DigitRunsUpToFour) {
    // Up to four runs of digits are taken from anywhere in the text. Any non-digit separates them,
    // and leading zeros drop, so "007.08" gives 7.8. A fifth run is ignored, and text with no
    // digits gives {0}.
    const std::vector<std::pair<QString, Version>> cases{
        {"v1.4.5", {1, 4, 5}},
        {"3.7", {3, 7}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"latest", {0}},
        {"", {0}},
        {QString(), {0}},
        {"release-2024_03b7", {2024, 3, 7}},
        {"V10", {10}},
        {"007.08", {7, 8}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_version(text), want) << text.toStdString();
}

TEST(ParseVersion, LongerWithTheSameBeginningIsNewer) {
    // `newer(a, b)` is true when a is strictly newer than b.
    const auto newer = [](const char* a, const char* b) { return parse_version(b) < parse_version(a); };
    // With the same beginning, the longer version counts as newer, so "3.7.0" is newer than "3.7".
    EXPECT_TRUE(newer("3.7.0", "3.7"));
    EXPECT_TRUE(newer("v3.7.1", "3.7"));
    EXPECT_FALSE(newer("v3.7", "3.7"));
    EXPECT_FALSE(newer("latest", "0"));
    // Parts compare as numbers, not as text, so 10 is greater than 9.
    EXPECT_TRUE(newer("3.10", "3.9"));
    EXPECT_FALSE(newer("1.2.3.4.9", "1.2.3.4.5"));
}

// ---- Where this copy runs from ---------------------------------------------------

TEST(Bundle, FoundByWalkingUpFromTheExecutable) {
    QTemporaryDir tmp;
    const QString exe = tmp.filePath(QStringLiteral("Apps/Morvane.app/Contents/MacOS/Morvane"));
    write(exe, "#!");
    // Both sides are canonical paths because the temporary folder may sit behind a link.
    EXPECT_EQ(bundle_of(exe), QDir(tmp.path()).canonicalPath() + QStringLiteral("/Apps/Morvane.app"));
    // A path with no .app folder above it gives no bundle.
    EXPECT_EQ(bundle_of(tmp.filePath(QStringLiteral("bin/morvane"))), std::nullopt);

    // A link to the executable resolves to the bundle it lives in.
    ASSERT_TRUE(QFile::link(exe, tmp.filePath(QStringLiteral("morvane-link"))));
    EXPECT_EQ(bundle_of(tmp.filePath(QStringLiteral("morvane-link"))),
              QDir(tmp.path()).canonicalPath() + QStringLiteral("/Apps/Morvane.app"));
}

TEST(Bundle, ThisCopyOnLinuxUpdatesByHand) {
    // This process does not run from a .app bundle. With no bundle to replace, updating is off,
    // nothing is translocated and no old copies are closed.
    EXPECT_EQ(app_bundle(), std::nullopt);
    EXPECT_FALSE(enabled());
    EXPECT_FALSE(translocated());
    EXPECT_EQ(close_orphans(), 0);
}

// "Running from source" only for a build that is one: a release build (its
// identity baked at packaging time, as this test build is) is a package.
TEST(Bundle, ManualHintSaysWhatThisCopyIs) {
    const std::pair<CopyKind, const char*> cases[] = {
        {CopyKind::source, "Đang chạy từ mã nguồn nên phải cập nhật bằng tay."},
        {CopyKind::package, "Bản này cài từ gói cài đặt nên cập nhật bằng gói: cài gói của bản phát hành mới."},
    };
    for (const auto& [kind, want] : cases) EXPECT_EQ(manual_hint(kind), QString::fromUtf8(want));
    // Only the beginning of the portable hint is pinned.
    EXPECT_TRUE(manual_hint(CopyKind::portable).startsWith(QStringLiteral("Bản portable")));
    // A baked channel in the identity is what makes this build a package. Without it, the next
    // check would test something else.
    ASSERT_TRUE(morvane::identity::current().baked_channel.has_value());
    EXPECT_EQ(copy_kind(), CopyKind::package);
    // Without an argument, the hint uses this copy's own kind.
    EXPECT_EQ(manual_hint(), manual_hint(CopyKind::package));
}

TEST(Bundle, Translocation) {
    // The path is judged by its text alone: one under an AppTranslocation folder counts, an
    // ordinary install path does not.
    EXPECT_TRUE(translocated(QStringLiteral("/private/var/folders/x/T/AppTranslocation/AB12/d/Morvane.app")));
    EXPECT_FALSE(translocated(QStringLiteral("/Applications/Morvane.app")));
}

// ---- Check schedule -------------------------------------------------------------------

TEST(Schedule, DueAfterOneDay) {
    namespace settings = morvane::settings;
    settings::set("update_checked_at", 1000.0);
    EXPECT_EQ(last_checked(), 1000.0);
    // A check becomes due exactly 86400 seconds after the last one: one second short is not due.
    EXPECT_FALSE(check_due(1000.0 + 86399));
    EXPECT_TRUE(check_due(1000.0 + 86400));

    // The setting is written through `all()` to store values of the wrong type. Text, null and an
    // array each read as 0.0, never as an error.
    for (const settings::Value& odd : {settings::Value("yesterday"), settings::Value(), settings::Value::array()}) {
        settings::all()["update_checked_at"] = odd;
        EXPECT_EQ(last_checked(), 0.0) << odd.dump();
    }
    settings::set("update_checked_at", 5);  // an integer is a number too
    EXPECT_EQ(last_checked(), 5.0);

    // `mark_checked` stores the current wall-clock time in seconds, so a check right after is not
    // due. The stored time is far above the small test values.
    mark_checked();
    EXPECT_FALSE(check_due());
    EXPECT_GT(last_checked(), 1.6e9);
}

// ---- Requests ------------------------------------------------------------------------------

TEST(Headers, TokenOnlyWhenSet) {
    Service svc;
    svc.version = QStringLiteral("3.7");
    // Without a token, only the user agent and the default Accept header go out. With a token, an
    // Authorization header is added after them.
    Headers h = _headers(svc);
    EXPECT_EQ(h, (Headers{{"User-Agent", "Morvane/3.7"}, {"Accept", "application/vnd.github+json"}}));
    svc.token = QStringLiteral("s3cr3t");
    h = _headers(svc, "application/octet-stream");
    // The comparison includes order, so the headers must come out in exactly this sequence.
    EXPECT_EQ(h, (Headers{{"User-Agent", "Morvane/3.7"},
                          {"Accept", "application/octet-stream"},
                          {"Authorization", "Bearer s3cr3t"}}));
}

TEST(Headers, ServiceOfThisProgram) {
    const auto& id = morvane::identity::current();
    const Service svc = Service::from_identity();
    // The release URL is built from the identity's update repository. The version and token come
    // from the identity unchanged.
    EXPECT_EQ(svc.api(),
              QStringLiteral("https://api.github.com/repos/") + id.update_repo + QStringLiteral("/releases/latest"));
    EXPECT_EQ(svc.version, id.version);
    EXPECT_EQ(svc.token, id.update_token);
}

TEST(Tls, PeerVerificationIsAlwaysOn) {
    QTemporaryDir tmp;
    // Peer verification is on with the platform's root certificates.
    EXPECT_EQ(ssl_context().peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_FALSE(ssl_context().caCertificates().isEmpty());
    // A file that holds no certificate falls back to the platform's roots.
    write(tmp.filePath(QStringLiteral("empty.pem")), "");
    const QSslConfiguration c = ssl_context(tmp.filePath(QStringLiteral("empty.pem")));
    EXPECT_EQ(c.peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(c.caCertificates().size(), ssl_context().caCertificates().size());
}

// ---- Property lists and the bundle check ----------------------------------------------------------

// Written by an independent property-list writer (binary form, with a UTF-16 text).
const char* const BINARY_PLIST =
    "62706c6973743030d80102030405060708090a0e0f101112135f1013434642756e646c65446973706c61794e616d655f1015434642"
    "756e646c65446f63756d656e7454797065735f1012434642756e646c654964656e7469666965725c434642756e646c654e616d655f"
    "101a434642756e646c6553686f727456657273696f6e537472696e675f100f434642756e646c6556657273696f6e5f10164c534d69"
    "6e696d756d53797374656d56657273696f6e5f10174e53486967685265736f6c7574696f6e43617061626c656f1012004d006f0072"
    "00760061006e00650020201300201ea2006e0068002001111ed9006e0067a10bd10c0d5f1010434642756e646c65547970654e616d"
    "6555566964656f5f1013766e2e746573736f72616c2e6d6f7276616e65574d6f7276616e6555332e382e31533338315431312e3009"
    "00080019002f0047005c00690086009800b100cb00f200f400f7010a01100126012e01340138013d00000000000002010000000000"
    "0000140000000000000000000000000000013e";

// The base document always holds an array and a boolean at the top level, so read_plist must skip
// values that are not text. The given entries are added as text in the order given. Their values
// go in as they are, so callers write XML escapes themselves.
QByteArray xml_plist(const QList<QPair<const char*, const char*>>& entries) {
    QByteArray x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "  <key>CFBundleDocumentTypes</key>\n  "
        "<array><dict><key>CFBundleTypeName</key><string>Video</string></dict></array>\n"
        "  <key>NSHighResolutionCapable</key>\n  <true/>\n";
    for (const auto& [k, v] : entries)
        x += "  <key>" + QByteArray(k) + "</key>\n  <string>" + QByteArray(v) + "</string>\n";
    return x + "</dict>\n</plist>\n";
}

TEST(Plist, BinaryFormGivesTheTopLevelTexts) {
    QTemporaryDir tmp;
    const QString p = tmp.filePath(QStringLiteral("Info.plist"));
    write(p, QByteArray::fromHex(BINARY_PLIST));
    // Only top-level text values are returned, as ordered pairs.
    const auto entries = read_plist(p);
    const std::vector<std::pair<QString, QString>> want{{"CFBundleDisplayName", "Morvane – Ảnh động"},
                                                        {"CFBundleIdentifier", "vn.tessoral.morvane"},
                                                        {"CFBundleName", "Morvane"},
                                                        {"CFBundleShortVersionString", "3.8.1"},
                                                        {"CFBundleVersion", "381"},
                                                        {"LSMinimumSystemVersion", "11.0"}};
    EXPECT_EQ(entries, want);
}

TEST(Plist, XmlFormGivesTheTopLevelTexts) {
    QTemporaryDir tmp;
    const QString p = tmp.filePath(QStringLiteral("Info.plist"));
    // The escaped ampersand must come back decoded.
    write(p, xml_plist({{"CFBundleIdentifier", "vn.tessoral.morvane"}, {"CFBundleName", "Morvane &amp; co"}}));
    const auto entries = read_plist(p);
    const std::vector<std::pair<QString, QString>> want{{"CFBundleIdentifier", "vn.tessoral.morvane"},
                                                        {"CFBundleName", "Morvane & co"}};
    EXPECT_EQ(entries, want);
}

TEST(Plist, DamagedFilesAreRefusedWithAReason) {
    QTemporaryDir tmp;
    const QByteArray bin = QByteArray::fromHex(BINARY_PLIST);
    // Each damaged form must throw an UpdateError with a message, never return entries.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"truncated binary", bin.left(bin.size() - 40) + bin.right(32).left(31)},
        {"binary offsets out of range", bin.left(bin.size() - 8) + QByteArray::fromHex("00000000ffffffff")},
        {"binary trailer only", QByteArray("bplist00") + QByteArray(32, '\0')},
        {"xml cut short", xml_plist({{"CFBundleName", "Morvane"}}).left(200)},
        {"not a plist", "{\"CFBundleName\": \"Morvane\"}"},
        {"array at the top", "<plist><array><string>x</string></array></plist>"},
    };
    for (const auto& [name, bytes] : cases) {
        // Each case gets its own file, named after the case.
        const QString p = tmp.filePath(QString::fromLatin1(name));
        write(p, bytes);
        try {
            read_plist(p);
            ADD_FAILURE() << name << ": accepted";
        } catch (const UpdateError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << name;
        }
    }
}

struct VerifyCase {
    const char* name;
    // Empty means no Info.plist is written, as in the missing_plist case.
    QByteArray plist;   // empty: no Info.plist at all
    // The message is matched by its beginning only, so text after a colon may vary.
    const char* error;  // expected message, or nullptr when the bundle passes
};
// Makes gtest show the case's name in place of its raw bytes.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class Verify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verify, ChecksIdentifierNameAndVersion) {
    QTemporaryDir tmp;
    const QString bundle = tmp.filePath(QStringLiteral("New.app"));
    // The bundle always has a Contents folder. Only the plist inside it varies.
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    if (!GetParam().plist.isEmpty()) write(bundle + QStringLiteral("/Contents/Info.plist"), GetParam().plist);
    // These are the identifier, name and running version that the downloaded bundle is checked
    // against.
    const Expect expect{QStringLiteral("vn.tessoral.morvane"), QStringLiteral("Morvane"), QStringLiteral("3.7")};
    if (!GetParam().error) {
        EXPECT_NO_THROW(_verify(bundle, expect));
        return;
    }
    try {
        _verify(bundle, expect);
        ADD_FAILURE() << "accepted";
    } catch (const UpdateError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(GetParam().error))) << e.message().toStdString();
    }
}

// The identifier is checked when present, and the name only when there is none. The short version
// string is read before CFBundleVersion and must be strictly newer than 3.7. For example, "3.7"
// with a CFBundleVersion of 99 still fails. A plist that states none of these passes.
INSTANTIATE_TEST_SUITE_P(
    Bundles, Verify,
    ::testing::Values(
        VerifyCase{"binary_newer", QByteArray::fromHex(BINARY_PLIST), nullptr},
        VerifyCase{"xml_newer",
                   xml_plist({{"CFBundleIdentifier", "vn.tessoral.morvane"}, {"CFBundleShortVersionString", "3.7.1"}}),
                   nullptr},
        VerifyCase{"states_nothing", xml_plist({}), nullptr},
        VerifyCase{"name_only_matching", xml_plist({{"CFBundleName", "Morvane"}}), nullptr},
        VerifyCase{"missing_plist", {}, "bản tải về thiếu Info.plist: "},
        VerifyCase{"broken_plist", "<plist><dict><key>", "bản tải về thiếu Info.plist: "},
        VerifyCase{"other_identifier",
                   xml_plist({{"CFBundleIdentifier", "com.example.other"}, {"CFBundleName", "Morvane"}}),
                   "bản tải về là com.example.other, không phải vn.tessoral.morvane"},
        // The name counts only when there is no identifier.
        VerifyCase{"other_name", xml_plist({{"CFBundleName", "Other"}}),
                   "bản tải về tên 'Other', không phải 'Morvane'"},
        VerifyCase{"identifier_wins_over_name",
                   xml_plist({{"CFBundleIdentifier", "vn.tessoral.morvane"},
                              {"CFBundleName", "Other"},
                              {"CFBundleVersion", "4"}}),
                   nullptr},
        VerifyCase{"same_version", xml_plist({{"CFBundleShortVersionString", "3.7"}}),
                   "bản tải về (3.7) không mới hơn bản đang chạy"},
        VerifyCase{"older_bundle_version", xml_plist({{"CFBundleVersion", "3.6.9"}}),
                   "bản tải về (3.6.9) không mới hơn bản đang chạy"},
        VerifyCase{"short_version_wins", xml_plist({{"CFBundleShortVersionString", "3.7"}, {"CFBundleVersion", "99"}}),
                   "bản tải về (3.7) không mới hơn bản đang chạy"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Old copies --------------------------------------------------------------------------------

TEST(ParseEtime, PsElapsedForms) {
    // These are ps elapsed-time forms, [[days-]hours:]minutes:seconds. For example, "01-02:03:04"
    // is 86400 + 7200 + 180 + 4 = 93784 seconds. Surrounding spaces are trimmed, an empty text is
    // 0, and "3-" alone is three days. Any non-digit part or a leading minus gives no value.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases{
        {"01-02:03:04", 86400 + 2 * 3600 + 3 * 60 + 4},
        {"05:07", 307},
        {"1:00:00", 3600},
        {"  00:09 ", 9},
        {"3-", 3 * 86400},
        {"", 0},
        {"12-00:00:00", 12 * 86400},
        {"ab:01", std::nullopt},
        {"1-x", std::nullopt},
        {"-5:00", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_etime(text), want) << text.toStdString();
}

TEST(ParsePs, KeepsCopiesOfThisAppOnly) {
    const QString out = QStringLiteral(
        "    1 12-01:00:00 /sbin/launchd\n"
        "  501    01:02:03 /Applications/Morvane.app/Contents/MacOS/Morvane\n"
        "  502       00:10 /Users/lan/My Apps/Morvane.app/Contents/MacOS/Morvane -psn_0_1234\n"
        "  503       00:10 /Applications/Morvane.app/Contents/MacOS/MorvaneHelper\n"
        "  504       00:10 /Applications/Morvane.app/Contents/MacOS/Morvane-old\n"
        "  505       ab:10 /Applications/Morvane.app/Contents/MacOS/Morvane\n"
        "  506       00:10 grep /Contents/MacOS/Morvane\n"
        "  507\n"
        "  508  2-00:00:01 /Volumes/X/Morvane Internal.app/Contents/MacOS/Morvane Internal\n");
    // Row 501's 01:02:03 becomes 3723 seconds. The bundle path stops at the .app folder, and
    // arguments after the executable are dropped.
    const std::vector<ProcessRow> want{{501, 3723, "/Applications/Morvane.app"},
                                       {502, 10, "/Users/lan/My Apps/Morvane.app"}};
    // The executable must be the given name under Contents/MacOS. A longer name such as a helper
    // or "-old" is rejected. Rows with a bad elapsed time, too few columns or no bundle path are
    // dropped too.
    auto rows = parse_ps(out, QStringLiteral("Morvane"));
    // The internal build's executable name begins with "Morvane " and is kept too.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].pid, 508);
    rows.pop_back();
    EXPECT_EQ(rows, want);

    const std::vector<ProcessRow> internal{{508, 2 * 86400 + 1, "/Volumes/X/Morvane Internal.app"}};
    // With the longer name, only the internal build's row is kept.
    EXPECT_EQ(parse_ps(out, QStringLiteral("Morvane Internal")), internal);
}

TEST(Orphans, GoneBundleOrOlderAtThisPath) {
    QTemporaryDir tmp;
    const QString here = tmp.filePath(QStringLiteral("Morvane.app"));
    const QString elsewhere = tmp.filePath(QStringLiteral("Other/Morvane.app"));
    QDir().mkpath(here);
    QDir().mkpath(elsewhere);
    // The elapsed times here are in seconds, and this process has run for 100.
    const std::vector<ProcessRow> rows{
        {10, 100, here},                                    // this process
        {11, 104, here},                                    // 4 s older: started with us
        {12, 106, here},                                    // 6 s older: runs the replaced version
        {13, 5000, elsewhere},                              // another install, still there
        {14, 3, tmp.filePath(QStringLiteral("Gone.app"))},  // swapped away
    };
    // The arguments are this process's pid, bundle and elapsed time. Its own row is skipped, and
    // so are copies from another bundle that still exists. A copy at this path counts only when it
    // started more than 4 seconds before us: 106 does, 104 does not. A copy whose bundle is gone
    // counts whatever its age.
    EXPECT_EQ(orphan_pids(rows, 10, here, 100), (std::vector<qint64>{12, 14}));
}

}  // namespace

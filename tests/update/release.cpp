// The release check and the two command-line modes against a local HTTPS
// server; the built program against a proxy that refuses every connection.
#include "update/cli.h"
#include "update/updater.h"

#include "fixtures/fixtures.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "tls_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <cstdio>

using namespace morvane::update;
using testserver::Reply;
using testserver::Server;
using Json = nlohmann::json;

namespace {

// Every test answers the release check on this path; a request to any other path gets a 404 from
// the server, which the "no route" cases rely on.
const QByteArray LATEST = "/repos/tessoral/morvane-releases/releases/latest";

// Each asset carries two addresses on the test server: "url" (the API address) and
// "browser_download_url" (the public one), so a test can tell which one the check picked.
Json asset(const std::string& name, const std::string& base) {
    return {{"name", name},
            {"url", base + "/api/assets/" + name},
            {"browser_download_url", base + "/download/" + name},
            {"size", 1234}};
}

// The default body is padded with blanks and newlines on both sides so the tests can show that the
// notes come back trimmed.
QByteArray record(const std::string& tag, const Json& assets, const std::string& body = "  ## Mới\n- nhanh hơn\n  ") {
    return QByteArray::fromStdString(Json{{"tag_name", tag}, {"body", body}, {"assets", assets}}.dump());
}

// Each test gets a fresh server; `base` is set after `server` because members are built in
// declaration order.
class Release : public ::testing::Test {
protected:
    Server server;
    std::string base = server.base().toStdString();
    Service svc() const { return testserver::service(server); }
    // A call that returns without throwing records a failure and yields an empty string, so
    // callers can still compare the result.
    QString error_of(const Service& s) {
        try {
            latest(s);
        } catch (const UpdateError& e) {
            return e.message();
        }
        ADD_FAILURE() << "no error";
        return {};
    }
};

// The tag "vV3.8.0" comes back as "3.8.0", so every leading letter is dropped, not just one "v".
TEST_F(Release, NewerReleaseAnswersVersionNotesAndPublicAddress) {
    Json assets = Json::array(
        {asset("notes.txt", base), asset("Morvane-3.8.0-win.zip", base), asset("Morvane-3.8.0-mac.zip", base)});
    // Only the chosen zip has a digest: its "sha256:" prefix is dropped and the hex is lower-cased
    // (ABCDEF0123 becomes abcdef0123).
    assets[1]["digest"] = "sha256:ABCDEF0123";
    server.route(LATEST, {200, record("vV3.8.0", assets)});

    const auto r = latest(svc());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->version, QStringLiteral("3.8.0"));
    EXPECT_EQ(r->notes, QStringLiteral("## Mới\n- nhanh hơn"));
    // The first ".zip" in list order, whatever its platform.
    EXPECT_EQ(r->url, server.url(QStringLiteral("/download/Morvane-3.8.0-win.zip")));
    EXPECT_EQ(r->sha256, QStringLiteral("abcdef0123"));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& req = server.requests()[0];
    EXPECT_EQ(req.method, "GET");
    // The user agent names the running version, 3.7, the same one the command-line modes print.
    EXPECT_EQ(req.header("user-agent"), "Morvane/3.7");
    EXPECT_EQ(req.header("accept"), "application/vnd.github+json");
    EXPECT_FALSE(req.has("authorization"));
}

// With a token, the address comes from the asset's "url" (the API one) instead of the public one.
// With no "digest" field, sha256 stays empty.
TEST_F(Release, TokenIsSentAndPicksTheApiAddress) {
    server.route(LATEST, {200, record("3.7.1", Json::array({asset("Morvane.zip", base)}))});
    Service s = svc();
    s.token = QStringLiteral("ghp_s3cr3t");
    const auto r = latest(s);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->url, server.url(QStringLiteral("/api/assets/Morvane.zip")));
    EXPECT_TRUE(r->sha256.isEmpty());
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer ghp_s3cr3t");
}

// `name` becomes the suffix of the test name, through PrintTo and the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct NotNewer {
    const char* name;
    std::string tag;
};
void PrintTo(const NotNewer& c, std::ostream* os) { *os << c.name; }
class NothingNewer : public Release, public ::testing::WithParamInterface<NotNewer> {};

// The asset list is empty, yet no error is raised: a tag not above 3.7 is answered before any zip
// is looked for. Compare "no_zip" below, where v3.8 with no zip raises.
TEST_P(NothingNewer, AnswersAbsentEvenWithoutAZip) {
    server.route(LATEST, {200, record(GetParam().tag, Json::array())});
    EXPECT_EQ(latest(svc()), std::nullopt);
}

// "v3.7" equals the running version. "3.6.12" is older although 12 > 7, because 6 < 7 decides
// first. "latest" and "" have no digits at all.
INSTANTIATE_TEST_SUITE_P(Tags, NothingNewer,
                         ::testing::Values(NotNewer{"same", "v3.7"}, NotNewer{"older", "3.6.12"},
                                           NotNewer{"no_digits", "latest"}, NotNewer{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1,500,000 bytes of notes show that the answer is read to its end and not cut at the size of one
// read.
TEST_F(Release, LargeRecordIsReadWhole) {
    const std::string notes(1500000, 'x');  // long notes: more than any read buffer
    server.route(LATEST, {200, record("v3.8", Json::array({asset("M.zip", base)}), notes)});
    const auto r = latest(svc());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->notes.size(), qsizetype(notes.size()));
}

// A record with no tag_name is answered like the tag "latest": nothing newer.
TEST_F(Release, MissingTagCountsAsNoDigits) {
    server.route(LATEST, {200, R"({"body": "x", "assets": []})"});
    EXPECT_EQ(latest(svc()), std::nullopt);
}

struct Failing {
    const char* name;
    Reply reply;
    const char* says;  // the message contains this
};
void PrintTo(const Failing& c, std::ostream* os) { *os << c.name; }
class CheckFails : public Release, public ::testing::WithParamInterface<Failing> {};

// The token is set so that a message quoting the request or its headers would expose it.
TEST_P(CheckFails, RaisesAndNeverLeaksTheToken) {
    server.route(LATEST, GetParam().reply);
    Service s = svc();
    s.token = QStringLiteral("ghp_s3cr3t");
    const QString msg = error_of(s);
    EXPECT_TRUE(msg.contains(QString::fromUtf8(GetParam().says))) << msg.toStdString();
    EXPECT_FALSE(msg.contains(QStringLiteral("s3cr3t"))) << msg.toStdString();
}

// The cases cover: only a .dmg asset; assets given as an object, not a list; a zip with no
// address; error statuses, whose code shows in the message; JSON cut short; and a top-level array.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckFails,
    ::testing::Values(
        Failing{"no_zip",
                {200, record("v3.8", Json::array({asset("Morvane.dmg", "https://x")}))},
                "bản phát hành không kèm file .zip"},
        Failing{"assets_not_a_list",
                {200, R"({"tag_name": "v3.8", "assets": {"name": "a.zip"}})"},
                "bản phát hành không kèm file .zip"},
        Failing{"zip_without_address", {200, R"({"tag_name": "v3.8", "assets": [{"name": "a.zip"}]})"}, "a.zip"},
        Failing{"status_404", {404, R"({"message": "Not Found"})"}, "404"}, Failing{"status_500", {500, "oops"}, "500"},
        Failing{"malformed", {200, R"({"tag_name": "v3.8", "assets": [)"}, "không đọc được"},
        Failing{"array", {200, R"([{"tag_name": "v3.8"}])"}, "không đọc được"}),
    [](const auto& info) { return std::string(info.param.name); });

// With ca_file cleared, the test certificate is unknown, so the handshake fails before any HTTP
// request reaches the server.
TEST_F(Release, CertificateOutsideTheTrustedRootsIsRefused) {
    server.route(LATEST, {200, record("v3.8", Json::array({asset("a.zip", base)}))});
    Service s = svc();
    s.ca_file.clear();  // the platform's roots do not know the test certificate
    EXPECT_FALSE(error_of(s).isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

// No answer at all, whatever the cause, is said once in the interface
// language, not as the network library's "Connection refused" or "Host …
// not found".
TEST_F(Release, UnreachableServiceIsSaidInTheInterfaceLanguage) {
    // Listening on port 0 takes a free port; closing the probe leaves nothing listening there, so
    // a connection to it is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // The wording is first checked against the translation table, so a change there fails at this
    // one line.
    const QString unreachable = QStringLiteral("không kết nối được tới máy chủ phát hành. Kiểm tra mạng rồi thử lại.");
    ASSERT_EQ(morvane::i18n::t("upd.unreachable"), unreachable);
    {
        SCOPED_TRACE("nobody listening");
        Service s = svc();
        s.base = QStringLiteral("https://") + closed;
        EXPECT_EQ(error_of(s), unreachable);
    }
    {
        // (Qt goes around a proxy for the local test server: aim elsewhere.)
        SCOPED_TRACE("the proxy is down");
        Service s = svc();
        // A ".invalid" host never resolves, so the only route is the proxy on the closed port. The
        // proxy is reset before the check, so it cannot leak into later tests.
        s.base = QStringLiteral("https://releases.example.invalid");
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), probe.serverPort()));
        const QString error = error_of(s);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        EXPECT_EQ(error, unreachable);
    }
    {
        // An answer with an error status is not "unreachable".
        SCOPED_TRACE("an error status");
        // The plain service has no route and gets a 404: an answer, so a different message.
        EXPECT_NE(error_of(svc()), unreachable);  // no route: 404
    }
}

// ---- The command-line modes ---------------------------------------------------------

struct Captured {
    // An anonymous temporary file stands in for stdout or stderr; it is removed when closed.
    Captured() : f(std::tmpfile()) {}
    ~Captured() { std::fclose(f); }
    QString text() const {
        std::fflush(f);
        std::rewind(f);
        QByteArray all;
        char buf[4096];
        // Reads in chunks of 4096 bytes until fread returns 0, after the flush and rewind above.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) all.append(buf, qsizetype(n));
        return QString::fromUtf8(all);
    }
    std::FILE* f;
};

// updatetest prints the running version, then the result on the next line, and exits with 0.
TEST_F(Release, UpdatetestReportsANewerRelease) {
    server.route(LATEST, {200, record("v3.8.0", Json::array({asset("Morvane-3.8.0.zip", base)}))});
    Captured out;
    EXPECT_EQ(updatetest(out.f, svc()), 0);
    EXPECT_EQ(out.text(), QStringLiteral("đang chạy 3.7\nhỏi GitHub OK — có bản 3.8.0: Morvane-3.8.0.zip\n"));
}

TEST_F(Release, UpdatetestReportsUpToDate) {
    server.route(LATEST, {200, record("v3.7", Json::array())});
    Captured out;
    EXPECT_EQ(updatetest(out.f, svc()), 0);
    EXPECT_EQ(out.text(), QStringLiteral("đang chạy 3.7\nhỏi GitHub OK — đang là bản mới nhất\n"));
}

TEST_F(Release, UpdatetestCannotAsk) {
    Captured out;
    // 2 means the check itself failed; the message carries the status code.
    EXPECT_EQ(updatetest(out.f, svc()), 2);  // no route: 404
    EXPECT_TRUE(out.text().startsWith(QStringLiteral("đang chạy 3.7\nHỎI KHÔNG ĐƯỢC: "))) << out.text().toStdString();
    EXPECT_TRUE(out.text().contains(QStringLiteral("404")));
}

TEST_F(Release, UpdateinstallWithNothingNewer) {
    server.route(LATEST, {200, record("v3.7", Json::array())});
    Captured out, err;
    // 1 means nothing newer, reported on stdout only.
    EXPECT_EQ(updateinstall(out.f, err.f, svc()), 1);
    EXPECT_EQ(out.text(), QStringLiteral("đang là bản mới nhất, không có gì để cài\n"));
    EXPECT_EQ(err.text(), QString());
}

// A copy without a bundle refuses; this test build is a release build (its
// identity baked), so it is not said to run from source.
TEST_F(Release, UpdateinstallWithoutABundleRefusesOnStandardError) {
    server.route(LATEST, {200, record("v3.8", Json::array({asset("Morvane.zip", base)}))});
    Captured out, err;
    // 2 means refused. The refusal goes to stderr after the "downloading" line on stdout.
    EXPECT_EQ(updateinstall(out.f, err.f, svc()), 2);
    EXPECT_EQ(out.text(), QStringLiteral("tải bản 3.8…\n"));
    EXPECT_EQ(err.text(), QStringLiteral("CÀI KHÔNG ĐƯỢC: bản này không tự cập nhật được — chỉ bản đóng gói .app mới "
                                         "làm được; hãy cài gói của bản phát hành mới\n"));
    // The one request is the release check: nothing is downloaded.
    EXPECT_EQ(server.requests().size(), 1u);  // nothing downloaded
}

// The built program, with every connection sent to a proxy that is not there:
// it must say it could not ask and end with 2, never reaching the internet.
TEST(Program, UpdatetestWithoutNetworkSaysSoAndExitsTwo) {
    if (!QFileInfo::exists(fixtures::exe())) GTEST_SKIP() << "the program is not built";
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The proxy points at a port that has just been closed, so every proxied connection is
    // refused.
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    QTemporaryDir home;
    for (const char* mode : {"--updatetest", "--updateinstall"}) {
        // HOME points at an empty folder, so the program reads no settings of its own. Both
        // spellings of the proxy variables are set, and no_proxy is emptied so no host is exempt.
        // The timeout is 90000 ms.
        const auto r = fixtures::run(fixtures::exe(), {QString::fromLatin1(mode)}, 90000, {},
                                     {"HOME=" + home.path(), "https_proxy=" + proxy, "HTTPS_PROXY=" + proxy,
                                      "all_proxy=" + proxy, "no_proxy=", "NO_PROXY="});
        ASSERT_FALSE(r.timed_out) << mode;
        EXPECT_EQ(r.code, 2) << mode;
        const QString out = QString::fromUtf8(r.out), err = QString::fromUtf8(r.err);
        // updatetest reports on stdout; updateinstall reports on stderr.
        if (QByteArray(mode) == "--updatetest") {
            EXPECT_TRUE(out.startsWith(QStringLiteral("đang chạy "))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("\nHỎI KHÔNG ĐƯỢC: "))) << out.toStdString();
        } else {
            EXPECT_TRUE(err.startsWith(QStringLiteral("CÀI KHÔNG ĐƯỢC: "))) << err.toStdString();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Settings in a throw-away home, asking for Vietnamese before the first
    // lookup fixes the language of the updater's messages.
    fixtures::fake_home();
    morvane::settings::set("language", "vi");
    // Created after the language is set and before any test runs, because Qt's network classes
    // need an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

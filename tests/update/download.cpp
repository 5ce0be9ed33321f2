// Downloading against a local HTTPS server: progress, cancel, digest,
// redirects and the token.
#include "update/updater.h"

#include "fixtures/fixtures.h"
#include "settings/settings.h"
#include "tls_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

using namespace morvane::update;
using testserver::Reply;
using testserver::Server;

namespace {

// Work folders are counted in the temporary folder: one of our own, so that
// test processes running beside this one do not show up in the count.
const QString private_tmp = fixtures::private_tmp();

// Xorshift steps from a fixed seed give the same bytes on every run, so a test can compare what
// was written against a second call with the same length.
QByteArray payload(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// An unreadable or missing file gives an empty array, so a comparison with the expected body fails
// instead of throwing.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh local server, its own temporary folder and a 600000-byte body. That body
// is long enough to need many reads, so progress arrives in several steps.
class Download : public ::testing::Test {
protected:
    Server server;
    QTemporaryDir tmp;
    const QByteArray body = payload(600000);
    QString dest = tmp.filePath(QStringLiteral("update.zip"));
    // Every (done, total) pair passed to `progress`, in call order.
    std::vector<std::pair<qint64, qint64>> calls;
    Progress progress = [this](qint64 done, qint64 total) { calls.emplace_back(done, total); };

    // The Service handed to `download`, built by the server helper for this server.
    Service svc() const { return testserver::service(server); }
    QString sha256(const QByteArray& b) const {
        return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
    }
    // Progress rises in steps of at most one read, always against `total`.
    void expect_progress(qint64 total) {
        ASSERT_FALSE(calls.empty());
        qint64 last = 0;
        for (const auto& [done, t] : calls) {
            EXPECT_EQ(t, total);
            EXPECT_GT(done, last);
            EXPECT_LE(done - last, READ_SIZE);
            last = done;
        }
        EXPECT_EQ(last, body.size());
    }
};

TEST_F(Download, ProgressAgainstTheAnnouncedLength) {
    server.route("/file.zip", {200, body});
    download(svc(), server.url(QStringLiteral("/file.zip")), dest, progress);
    EXPECT_EQ(read(dest), body);
    expect_progress(body.size());
    // Header names are looked up in lower case. The user agent carries the service's version.
    const auto& req = server.requests().at(0);
    EXPECT_EQ(req.header("accept"), "application/octet-stream");
    EXPECT_EQ(req.header("user-agent"), "Morvane/3.7");
}

TEST_F(Download, WithoutContentLengthTheTotalIsZero) {
    Reply r(200, body);
    r.content_length = false;
    server.route("/file.zip", r);
    download(svc(), server.url(QStringLiteral("/file.zip")), dest, progress);
    EXPECT_EQ(read(dest), body);
    expect_progress(0);
}

TEST_F(Download, OverwritesAnOlderFile) {
    // The first open only proves the path is writable. The temporary QFile closes it again at
    // once.
    ASSERT_TRUE(QFile(dest).open(QIODevice::WriteOnly));
    QFile f(dest);
    f.open(QIODevice::WriteOnly);
    f.write(payload(900000));
    f.close();
    // The new body is 1000 bytes against an older 900000-byte file. An exact match afterwards
    // shows the file is truncated, not written over in place.
    server.route("/file.zip", {200, body.left(1000)});
    download(svc(), server.url(QStringLiteral("/file.zip")), dest);
    EXPECT_EQ(read(dest), body.left(1000));
}

TEST_F(Download, MatchingDigestIsAccepted) {
    server.route("/file.zip", {200, body});
    // The expected digest is passed in upper case while the real hex is lower case, so the
    // comparison must ignore case. The two empty arguments leave out progress and cancel.
    download(svc(), server.url(QStringLiteral("/file.zip")), dest, {}, {}, sha256(body).toUpper());
    EXPECT_EQ(read(dest), body);
}

TEST_F(Download, DigestMismatchIsRefusedAndTheFileRemoved) {
    QByteArray tampered = body;
    // Flipping one bit keeps the length the same, so only the digest can catch the change.
    tampered[123456] = char(tampered[123456] ^ 1);
    server.route("/file.zip", {200, tampered});
    try {
        download(svc(), server.url(QStringLiteral("/file.zip")), dest, {}, {}, sha256(body));
        ADD_FAILURE() << "accepted";
    } catch (const UpdateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("SHA-256"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dest));
}

// The server sends half the body and then stalls. Cancel answers true once any progress has been
// seen, so the download must check it between reads. It should stop part-way, with 0 < seen <
// 600000, and delete the partial file.
TEST_F(Download, CancelMidWayStopsAndRemovesTheFile) {
    Reply r(200, body);
    r.stall_after = 300000;  // half the body, then nothing more
    server.route("/file.zip", r);
    qint64 seen = 0;
    const CancelTest cancel = [&] { return seen > 0; };
    const Progress p = [&](qint64 done, qint64) { seen = done; };
    EXPECT_THROW(download(svc(), server.url(QStringLiteral("/file.zip")), dest, p, cancel), UpdateCancelled);
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, body.size());
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(Download, CancelWhileNothingArrives) {
    // No body byte ever arrives. Cancel turns true on its fourth call, so the download must keep
    // asking while it waits, not only after data comes in.
    Reply r(200, body);
    r.stall_after = 0;
    server.route("/file.zip", r);
    int asked = 0;
    EXPECT_THROW(download(svc(), server.url(QStringLiteral("/file.zip")), dest, {}, [&] { return ++asked > 3; }),
                 UpdateCancelled);
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(Download, ErrorStatusFails) {
    // The path has no route, so the server answers with an error status. No file may be left
    // behind.
    EXPECT_THROW(download(svc(), server.url(QStringLiteral("/missing.zip")), dest), UpdateError);
    EXPECT_FALSE(QFileInfo::exists(dest));
}

// The first redirect is relative and stays on the same origin. The second leads to another server.
// The token must go with both requests to the first server and never with the one to storage,
// while the Accept header carries over.
TEST_F(Download, TokenStaysWithTheOriginAcrossRedirects) {
    Server storage;  // another origin, like the service's file storage
    Reply to_self(302);
    to_self.headers = {{"Location", "/api/assets/7"}};
    server.route("/api/assets/old", to_self);
    Reply away(302);
    away.headers = {{"Location", storage.url(QStringLiteral("/signed/file.zip?sig=abc")).toUtf8()}};
    server.route("/api/assets/7", away);
    storage.route("/signed/file.zip?sig=abc", {200, body});

    Service s = svc();
    s.token = QStringLiteral("ghp_s3cr3t");
    download(s, server.url(QStringLiteral("/api/assets/old")), dest, progress);
    EXPECT_EQ(read(dest), body);

    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& req : server.requests()) EXPECT_EQ(req.header("authorization"), "Bearer ghp_s3cr3t");
    ASSERT_EQ(storage.requests().size(), 1u);
    EXPECT_FALSE(storage.requests()[0].has("authorization"));
    EXPECT_EQ(storage.requests()[0].header("accept"), "application/octet-stream");
}

TEST_F(Download, RedirectToPlainHttpIsRefused) {
    Reply r(302);
    // A redirect from https to plain http must be refused before it is followed. The error names
    // https.
    r.headers = {{"Location", "http://127.0.0.1:9/file.zip"}};
    server.route("/file.zip", r);
    try {
        download(svc(), server.url(QStringLiteral("/file.zip")), dest);
        ADD_FAILURE() << "followed";
    } catch (const UpdateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("https"))) << e.message().toStdString();
    }
}

// A cancelled install removes its work folder and leaves the running copy alone.
TEST_F(Download, CancelledInstallRemovesTheWorkFolder) {
    // Work folders are matched by the updater's name pattern in the temporary folder. Comparing
    // the sets before and after shows whether a new one was left behind.
    const auto work_folders = [] {
        const QStringList l = QDir(QDir::tempPath()).entryList({QStringLiteral("morvane-update-*")}, QDir::Dirs);
        return std::set<QString>(l.begin(), l.end());
    };
    const auto before = work_folders();
    const QString running = tmp.filePath(QStringLiteral("Apps/Morvane.app"));
    ASSERT_TRUE(QDir().mkpath(running + QStringLiteral("/Contents")));

    Reply r(200, body);
    r.stall_after = 300000;
    server.route("/file.zip", r);
    // The cancel callback always answers true, so the install stops during the stalled download.
    // The faked running bundle must still have its Contents folder afterwards.
    EXPECT_THROW(install_bundle(
                     svc(), running, server.url(QStringLiteral("/file.zip")), {}, [] { return true; }, {},
                     QCoreApplication::applicationPid()),
                 UpdateCancelled);
    EXPECT_EQ(work_folders(), before);
    EXPECT_TRUE(QFileInfo(running + QStringLiteral("/Contents")).isDir());
}

}  // namespace

int main(int argc, char** argv) {
    // Settings in a throw-away home, asking for Vietnamese before the first
    // lookup fixes the language of the updater's messages.
    fixtures::fake_home();
    morvane::settings::set("language", "vi");
    // The settings are already set before the application object and the tests start.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

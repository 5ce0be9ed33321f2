// Hostile and odd inputs: paths that are not regular files, file names that
// look like addresses or are not UTF-8, header fields that lie, and clips
// followed by a dead tail of zeros. Nothing may crash, hang or blow up.
#include "common/error.h"
#include "common/ffmpeg.h"
#include "common/filename.h"
#include "common/open_error.h"
#include "media/media.h"

#include "fixtures/child.h"
#include "fixtures/fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>

using morvane::decode_name;
using morvane::encode_name;
using morvane::media::frame_count;
using morvane::media::frame_image;
using morvane::media::FrameTable;
using morvane::media::MediaInfo;
using morvane::media::probe;
using morvane::media::probe_pts;

namespace {

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

QString clip_320() {  // 320x240, 25 fps, 12 frames
    return fixtures::generated(QStringLiteral("inputs_320.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc2=size=320x240:rate=25:duration=0.48"), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}
QString clip_64() {  // 64x36, 25 fps, 5 frames: the decoy the wrong name would open
    return fixtures::grey_ramp(QStringLiteral("inputs_decoy.mp4"), 5, 5);
}

bool copy_to_bytes(const QString& from, const QByteArray& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = in.readAll();
    std::FILE* f = std::fopen(to.constData(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(all.constData(), 1, size_t(all.size()), f) == size_t(all.size());
    return std::fclose(f) == 0 && ok;
}

// ---------------------------------------------------------------- names

TEST(FileNames, DecodeAndEncodeGiveTheSameBytesBack) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* shown;  // decode_name's text as UTF-8; nullptr when it holds escapes
    };
    const Case cases[] = {
        {"plain", "/tmp/clip.mp4", "/tmp/clip.mp4"},
        {"vietnamese", "/tmp/Phim hè.mp4", "/tmp/Phim hè.mp4"},
        {"outside the BMP (a surrogate pair ending in DC80)", "/tmp/\xF0\x9F\x82\x80.mp4", "/tmp/\xF0\x9F\x82\x80.mp4"},
        {"latin-1 byte", "/tmp/caf\xE9.mp4", nullptr},
        {"lone continuation bytes", "/x/\x80\xBF", nullptr},
        {"sequence cut short", "/x/\xE1\xBA", nullptr},
        {"overlong slash", "/x/\xC0\xAF", nullptr},
        {"encoded surrogate", "/x/\xED\xA0\x80", nullptr},
        {"past U+10FFFF", "/x/\xF4\x90\x80\x80", nullptr},
        {"valid then invalid then valid", "\xC3\xA8\xFF\xC3\xA8", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = decode_name(c.bytes);
        EXPECT_EQ(encode_name(name), c.bytes);
        if (c.shown)
            EXPECT_EQ(name, s(c.shown));
        else
            EXPECT_NE(QFile::encodeName(name), c.bytes) << "Qt's own conversion keeps these bytes; no escape needed";
    }
}

// A local path is always that file: a name that looks like an address, or is
// not UTF-8, opens the file of that name and no other, in probe, the frame
// table and a decoder.
TEST(FileNames, OddNamesOpenTheirOwnFile) {
    const QString clip = clip_320(), decoy = clip_64();
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(decoy.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "file:name.mp4" was read as the address of "name.mp4"; it lies beside it.
    ASSERT_TRUE(QFile::copy(decoy, dir.filePath(QStringLiteral("name.mp4"))));
    const QByteArray names[] = {"clip:1.mp4", "file:name.mp4", "caf\xE9.mp4", "http:x.mp4", "Phim h\xC3\xA8 #1?.mp4"};
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QByteArray& raw : names) {
        SCOPED_TRACE(raw.toStdString());
        ASSERT_TRUE(copy_to_bytes(clip, encode_name(dir.path()) + '/' + raw));
        const QString relative = decode_name(raw);
        for (const QString& path : {relative, dir.path() + QLatin1Char('/') + relative}) {
            MediaInfo m;
            try {
                m = probe(path);
            } catch (const morvane::Error& e) {
                ADD_FAILURE() << path.toStdString() << ": " << e.message().toStdString();
                continue;
            }
            EXPECT_EQ(m.width, 320);
            EXPECT_EQ(m.name, relative);
            EXPECT_EQ(m.size_bytes, QFileInfo(clip).size());
            const FrameTable t = probe_pts(path);
            EXPECT_EQ(t.size(), 12u);
            const auto img = frame_image(path, t, 3, m.fps);
            ASSERT_TRUE(img.has_value());
            EXPECT_EQ(img->width(), 320);
        }
    }
    QDir::setCurrent(here);
    // Qt cannot name the non-UTF-8 file to remove it.
    for (const QByteArray& raw : names) ::unlink((encode_name(dir.path()) + '/' + raw).constData());
}

TEST(FileNames, InputUrlNamesTheFileProtocolAndAnAbsolutePath) {
    const QByteArray url = morvane::av::input_url(decode_name("rel/caf\xE9:1.mp4"));
    EXPECT_TRUE(url.startsWith("file:/")) << url.constData();
    EXPECT_TRUE(url.endsWith("/rel/caf\xE9:1.mp4")) << url.constData();
}

// ---------------------------------------------------------------- not regular files

// A named pipe (with or without a writer), a socket, a device or a folder is
// refused before it is opened, with a clear message, by the probe, the frame
// table and a decoder. Each check runs in a child process so that a call that
// blocks fails the test in seconds instead of hanging it.
TEST(NotAFile, RefusedBeforeOpening) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fed = dir.filePath(QStringLiteral("fed.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fed).constData(), 0600), 0);
    // A writer that keeps pushing a real clip into the second pipe.
    QProcess writer;
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do cat \"$1\"; done > \"$2\""),
                                        QStringLiteral("sh"), clip_320(), fed});
    ASSERT_TRUE(writer.waitForStarted());
    const QString sock = dir.filePath(QStringLiteral("sock.mp4"));
    const int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sfd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sock_bytes = QFile::encodeName(sock);
    ASSERT_LT(size_t(sock_bytes.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_bytes.constData(), size_t(sock_bytes.size()));
    ASSERT_EQ(bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(sfd, 1), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.mp4"));
    ASSERT_TRUE(QDir().mkpath(folder));

    const QString paths[] = {fifo, fed, sock, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"), folder};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const int code = fixtures::in_child(
            [&path] {
                try {
                    probe(path);
                    return 10;
                } catch (const morvane::OpenError& e) {
                    if (e.problem() != morvane::OpenProblem::NotAFile) return 11;
                } catch (const morvane::MediaError&) {
                    return 11;
                }
                if (!probe_pts(path).empty()) return 12;
                if (frame_image(path, {}, 0).has_value()) return 13;
                try {
                    morvane::av::open_video(path);
                    return 14;
                } catch (const morvane::MediaError&) {}
                return 0;
            },
            20000);
        EXPECT_EQ(code, 0) << "-1: blocked; 10: accepted; 11: another message; 12-14: a reader accepted it";
    }
    writer.kill();
    writer.waitForFinished();
    close(sfd);
}

TEST(NotAFile, MissingFileSaysSo) {
    QTemporaryDir dir;
    try {
        probe(dir.filePath(QStringLiteral("gone.mp4")));
        ADD_FAILURE() << "accepted";
    } catch (const morvane::MediaError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No such file or directory"));
    }
}

// ---------------------------------------------------------------- lying headers

// Patches the little-endian 32-bit word `offset` bytes after every `tag` in `data`.
int patch_after(QByteArray& data, const QByteArray& tag, int offset, quint32 value) {
    int n = 0;
    for (qsizetype at = data.indexOf(tag); at >= 0; at = data.indexOf(tag, at + 1)) {
        if (at + offset + 4 > data.size()) break;
        for (int k = 0; k < 4; ++k) data[at + offset + k] = char((value >> (8 * k)) & 0xFF);
        ++n;
    }
    return n;
}

// An AVI whose headers claim 4 294 967 295 frames: nothing is sized from that
// (a table reserved from it would take 32 GiB), and the counts stay positive.
TEST(LyingHeaders, AviFrameCountIsNotTrusted) {
    const QString avi = fixtures::generated(
        QStringLiteral("inputs_10f.avi"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=64x48:rate=25:duration=0.4"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
    ASSERT_FALSE(avi.isEmpty());
    QFile in(avi);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    // avih: dwTotalFrames 16 bytes into the body; strh: dwLength 32 bytes in.
    ASSERT_EQ(patch_after(data, "avih", 8 + 16, 0xFFFFFFFFu), 1);
    ASSERT_EQ(patch_after(data, "strh", 8 + 32, 0xFFFFFFFFu), 1);
    QTemporaryDir dir;
    const QString huge = fixtures::write_file(dir.filePath(QStringLiteral("huge.avi")), data);

    const MediaInfo m = probe(huge);
    EXPECT_EQ(m.width, 64);
    const FrameTable t = probe_pts(huge);
    EXPECT_EQ(t.size(), 10u);
    EXPECT_EQ(frame_count(m, t), 10);
    EXPECT_GE(frame_count(m, {}), 1);  // from whatever duration the header gave
}

TEST(LyingHeaders, TableReserveIsBoundedByTheFile) {
    struct Case {
        std::int64_t stated, bytes;
        std::size_t reserve;
    };
    const Case cases[] = {
        {0, 1000000, 0},                      // nothing stated
        {-5, 1000000, 0},                     // nonsense
        {300, 10'000'000, 300},               // a plain clip: as stated
        {4294967295LL, 20000, 1250},          // a 20 kB file holds no more than 1250 packets of 16 bytes
        {4294967295LL, 1LL << 40, 1u << 20},  // a huge file: still bounded
        {1000, -1, 0},                        // size unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(morvane::media::table_reserve(c.stated, c.bytes), c.reserve) << c.stated << " in " << c.bytes;
}

// ---------------------------------------------------------------- dead tails

// `clip` followed by `tail_bytes` of zeros, as a sparse file.
QString with_zero_tail(const QTemporaryDir& dir, const QString& clip, qint64 tail_bytes) {
    const QString out = dir.filePath(QStringLiteral("tail_") + QFileInfo(clip).fileName());
    EXPECT_TRUE(QFile::copy(clip, out));
    QFile f(out);
    EXPECT_TRUE(f.resize(f.size() + tail_bytes));
    return out;
}

// A clip followed by gigabytes of zeros: the table ends at the clip's last
// packet within seconds instead of scanning the tail (the stretch the guard
// allows is 64 MiB), and the clip still probes and decodes. (A Matroska reader resyncs byte by byte through the
// zeros; a transport stream reader answers "try again" on every stretch.)
TEST(DeadTail, FrameTableEndsAtTheLastPacket) {
    const QString mkv = fixtures::grey_ramp(QStringLiteral("inputs_ramp.mkv"), 20, 10,
                                            {QStringLiteral("-f"), QStringLiteral("matroska")});
    const QString clips[] = {mkv, fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")), clip_320()};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& clip : clips) {
        SCOPED_TRACE(QFileInfo(clip).fileName().toStdString());
        ASSERT_FALSE(clip.isEmpty());
        const FrameTable clean = probe_pts(clip);
        ASSERT_FALSE(clean.empty());
        const QString tailed = with_zero_tail(dir, clip, qint64(4) << 30);
        const int code = fixtures::in_child(
            [&] {
                av_log_set_level(AV_LOG_QUIET);  // a resync complaint for every stretch of zeros
                const FrameTable t = probe_pts(tailed);
                if (t != clean) return 10;
                const MediaInfo m = probe(tailed);
                const auto img = frame_image(tailed, t, 0, m.fps);
                return img.has_value() ? 0 : 11;
            },
            60000);
        EXPECT_EQ(code, 0) << "-1: still reading after a minute; 10: another table; 11: no first frame";
    }
}

// A cancel flag that is set ends the open and the table read at once.
TEST(DeadTail, CancelEndsTheReads) {
    const QString clip = clip_320();
    ASSERT_FALSE(clip.isEmpty());
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(probe_pts(clip, &cancel).empty());
    EXPECT_THROW(probe(clip, &cancel), morvane::MediaError);
    EXPECT_THROW(morvane::av::open_video(clip, &cancel), morvane::MediaError);
    cancel = false;
    EXPECT_EQ(probe_pts(clip, &cancel).size(), 12u);
}

}  // namespace

/*
 * Builds reduced "mov" copies (proxies) of a clip on a background job and manages their cache
 * folder: naming, sizing, deciding whether a build is worthwhile, estimating and enforcing a byte
 * budget, and deleting stale files. ProxyBuilder::run claims the destination and calls transcode,
 * which decodes each source frame, scales it to YUV420P at proxy_size, encodes it and writes it to
 * a part file of the claim; run then renames that file into place while the claim is still owned.
 * pause, resume and cancel run on other threads and share only the _go and _stop atomics with the
 * worker, which checks them through may_go between frames and inside the decoder.
 */
#include "media/proxy.h"

#include "common/ffmpeg.h"
#include "common/job_destination.h"
#include "common/threads.h"
#include "media/decoder.h"
#include "media/orient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

namespace morvane::media {

namespace {

// Rounds toward zero to an even value: 7 gives 6, -3 gives -2; callers clamp the result to at
// least 2.
int even_down(int v) { return v - (v % 2); }

// Built from UTF-16 so that non-ASCII paths do not pass through the local 8-bit encoding.
std::filesystem::path fs_path(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

// Any failure, a missing file included, goes into ec and is dropped instead of throwing.
void remove_quietly(const QString& path) {
    std::error_code ec;
    std::filesystem::remove(fs_path(path), ec);
}

}  // namespace

// Leaves four processors for other work: 8 gives 4, 16 is capped at 6, and 5 or fewer gives 1; an
// unknown count (0) is treated as 4, giving 1.
int worker_threads(int processors) {
    if (processors <= 0) processors = 4;
    return std::max(1, std::min(6, processors - 4));
}

// hardware_concurrency returns 0 when the count is unknown, which the overload above handles.
int worker_threads() { return worker_threads(static_cast<int>(std::thread::hardware_concurrency())); }

// Any source wider than SKIP_IF_WIDTH_BELOW gets a proxy; a narrower one is skipped only when its
// codec name equals one of INTRA_CODECS.
bool should_build(int width, const QString& codec) {
    if (width > proxy::SKIP_IF_WIDTH_BELOW) return true;
    for (const char* c : proxy::INTRA_CODECS)
        if (codec == QLatin1String(c)) return false;
    return true;
}

// The height follows the source's shape at the new width. Example, if WIDTH is at least 1001: 1001
// × 563 gives w = 1000 and 563 × 1000 / 1001 = 562.4, rounded to 562. With unknown sides the
// result is the even WIDTH by 540.
QSize proxy_size(int src_w, int src_h) {
    const int w = std::max(2, even_down(std::min(proxy::WIDTH, src_w > 0 ? src_w : proxy::WIDTH)));
    const double scaled_h = static_cast<double>(src_h > 0 ? src_h : 540) * w / (src_w > 0 ? src_w : w);
    const int h = std::max(2, even_down(static_cast<int>(std::nearbyint(scaled_h))));
    return {w, h};
}

namespace {
// The "mov" index holds a few numbers per frame (size, offset, time).
constexpr qint64 INDEX_BYTES_PER_FRAME = 16;
constexpr qint64 HEADER_BYTES = 64 * 1024;
}  // namespace

// Uncompressed pixels at BITS_PER_PIXEL plus 16 index bytes per frame, plus 64 KiB of header; a
// negative frame count counts as 0.
qint64 estimate_bytes(int src_w, int src_h, int frames) {
    const QSize s = proxy_size(src_w, src_h);
    const double per_frame = double(s.width()) * s.height() * BITS_PER_PIXEL / 8.0 + INDEX_BYTES_PER_FRAME;
    return HEADER_BYTES + static_cast<qint64>(std::ceil(per_frame * std::max(0, frames)));
}

// Size and modification second join the key when the file exists, so an edited source gets a new
// name; a missing source is keyed by its path alone. Only the first 16 hex digits of the SHA-1 are
// used.
QString path_for(const QString& source, const QString& cache_dir) {
    const QFileInfo fi(source);
    const QString abs = QDir::cleanPath(fi.absoluteFilePath());
    QString key = abs;
    if (fi.exists()) {
        const QDateTime mtime = fi.lastModified();
        if (mtime.isValid()) key = QStringLiteral("%1|%2|%3").arg(abs).arg(fi.size()).arg(mtime.toSecsSinceEpoch());
    }
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(cache_dir).filePath(QStringLiteral("proxy_") + QString::fromLatin1(digest.left(16)) +
                                    QStringLiteral(".mov"));
}

// Deletes regular files last modified more than 24 hours before `now` and counts only successful
// removals; symlinks are not listed, so their targets are never touched, and a file dated after
// `now` stays.
int sweep_cache(const QString& folder, const QDateTime& now) {
    int deleted = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& fi : files) {
        if (!fi.isFile()) continue;  // listed as system entries: pipes, sockets, devices
        const QDateTime mtime = fi.lastModified();
        if (!mtime.isValid()) continue;
        if (mtime.msecsTo(now) > 86400LL * 1000 && QFile::remove(fi.absoluteFilePath())) ++deleted;
    }
    return deleted;
}

// total is at least 1 for the tenth-of-clip test in passes_limit; a limit of 0 or less turns the
// budget off.
ProxyBuilder::ProxyBuilder(QString source, QString destination, int total, qint64 limit_bytes)
    : ProxySignals("morvane-proxy"),
      _source(std::move(source)),
      _destination(std::move(destination)),
      _total(std::max(1, total)),
      _limit(std::max<qint64>(0, limit_bytes)) {}

// _go is raised too, so a worker blocked in may_go wakes and then sees _stop.
void ProxyBuilder::cancel() {
    _stop.store(true);
    _go.store(true);
    _go.notify_all();
}

// Takes effect at the next may_go call, between frames or when the decoder polls its stop
// callback.
void ProxyBuilder::pause() { _go.store(false); }

void ProxyBuilder::resume() {
    _go.store(true);
    _go.notify_all();
}

// Projects the final size from the average so far. Example: limit 100 MB, total 1000, 12 MB after
// 100 frames: 120,016 bytes per frame gives 120,016,000 > limit, and 100 × 10 ≥ 1000, so true.
// _projected is kept for over_budget.
bool ProxyBuilder::passes_limit(int done, qint64 written) {
    if (_limit <= 0 || done <= 0 || written < 0) return false;
    const double per_frame = double(written) / done + INDEX_BYTES_PER_FRAME;
    _projected = std::max(written, static_cast<qint64>(per_frame * std::max(done, _total)));
    // The foresight waits for a tenth of the clip: its first seconds may
    // well be a still title.
    return written > _limit || (done * 10 >= _total && _projected > _limit);
}

bool ProxyBuilder::may_go() {
    if (_stop.load()) return false;
    while (!_go.load()) _go.wait(false);  // blocks in the kernel until resume or cancel
    return !_stop.load();
}

// A cancel before the job starts returns without claiming the destination.
void ProxyBuilder::run() {
    if (_stop.load()) return;
    lower_thread_priority();  // the preview and the window come first
    // The destination rule of every job (common/job_destination.h): the
    // build writes a part file of its own and puts it into place only while
    // no newer build of the same file has claimed it.
    DestinationClaim claim(_destination, _stop);
    const QString part = claim.part_path();
    claim.writing(part);
    try {
        const Outcome o = transcode(part);
        if (o == Outcome::cancelled) return;  // the claim removes the part file
        if (o == Outcome::too_large) {
            claim.abandon();
            if (!_stop.load()) emit over_budget(_projected);
            return;
        }
        std::error_code ec;
        // The rename runs only while the claim is owned; its error is stored in ec and thrown
        // after the claim call returns.
        const bool placed = claim.while_owned([&] {
            if (!_stop.load()) std::filesystem::rename(fs_path(part), fs_path(_destination), ec);
        });
        if (ec)
            throw FileError(QStringLiteral("cannot move %1 into place: %2")
                                .arg(part, QString::fromLocal8Bit(ec.message().c_str())));
        // Cancelled, or taken over by a newer build of the same file: silent.
        if (!placed || _stop.load()) return;
        claim.finished_writing();
    } catch (const std::exception& e) {
        claim.abandon();
        if (!_stop.load()) emit failed(failure_text(e));
        return;
    }
    if (_stop.load()) {
        claim.while_owned([this] { remove_quietly(_destination); });  // cancelled right after completion
        return;
    }
    emit ready(_destination);
}

ProxyBuilder::Outcome ProxyBuilder::transcode(const QString& part) {
    const int threads = worker_threads();

    Decoder d(_source, &_stop, threads);
    const AVStream* ist = d.stream();

    // Output size: at most WIDTH wide, the source's shape, even sides.
    const QSize size = proxy_size(ist->codecpar->width, ist->codecpar->height);
    const int w = size.width();
    const int h = size.height();

    // An unknown rate falls back to 25; the output time base is one over the rounded rate, so
    // 29.97 fps gives 1/30 and each frame advances pts by one.
    AVRational rate = ist->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    const int whole_rate = std::max(1, static_cast<int>(std::nearbyint(av_q2d(rate))));
    const AVRational time_base{1, whole_rate};

    const QByteArray part_utf8 = part.toUtf8();
    AVFormatContext* raw_out = nullptr;
    av::check(avformat_alloc_output_context2(&raw_out, nullptr, "mov", part_utf8.constData()), "output");
    av::OutputPtr out(raw_out);

    const AVCodec* codec = avcodec_find_encoder_by_name(proxy::ENCODER);
    if (!codec) throw MediaError(QStringLiteral("encoder %1 not available").arg(QLatin1String(proxy::ENCODER)));
    AVStream* ost = avformat_new_stream(out.get(), nullptr);
    if (!ost) throw MediaError(QStringLiteral("out of memory"));
    av::CodecPtr enc(avcodec_alloc_context3(codec));
    if (!enc) throw MediaError(QStringLiteral("out of memory"));
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = time_base;
    enc->framerate = rate;
    enc->sample_aspect_ratio = AVRational{1, 1};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* raw_opts = nullptr;
    for (const auto& [k, v] : proxy::OPTIONS) av_dict_set(&raw_opts, k, v, 0);
    av_dict_set_int(&raw_opts, "threads", threads, 0);
    // Frees whatever avcodec_open2 leaves in raw_opts (options it did not use) on every return and
    // throw.
    const std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> opts(&raw_opts, av_dict_free);
    av::check(avcodec_open2(enc.get(), codec, &raw_opts), "encoder");
    av::check(avcodec_parameters_from_context(ost->codecpar, enc.get()), "encoder");
    // Stored as the source is, carrying the source's turn: every reader turns
    // the proxy upright exactly once, as it does the source.
    if (const Orientation turn = orientation_of(ist); !turn.upright()) {
        auto* m = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(ost, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        if (!m) throw MediaError(QStringLiteral("out of memory"));
        orientation_matrix(turn, m);
    }
    ost->time_base = time_base;
    ost->avg_frame_rate = AVRational{whole_rate, 1};

    const int open_rc = avio_open(&out->pb, part_utf8.constData(), AVIO_FLAG_WRITE);
    if (open_rc < 0) throw FileError(QStringLiteral("%1: %2").arg(part, av::error_text(open_rc)));
    av::check(avformat_write_header(out.get(), nullptr), "write");

    av::PacketPtr out_pkt = av::make_packet();
    av::FramePtr frame = av::make_frame();
    av::FramePtr yuv = av::make_frame();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = w;
    yuv->height = h;
    av::check(av_frame_get_buffer(yuv.get(), 0), "frame");
    av::SwsPtr sws;
    int done = 0;
    // The decoder polls may_go, so a pause also halts reading and a cancel ends next() with
    // Stopped.
    d.set_stop([this] { return !may_go(); });
    while (d.next(frame.get()) == Decoder::Next::Frame) {
        if (!may_go()) return Outcome::cancelled;
        // The cached context is reused while frame size and format stay the same; release then
        // reset keeps one owner, since the call may free the old context and return a new one.
        SwsContext* ctx =
            sws_getCachedContext(sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        sws.reset(ctx);
        if (!ctx) throw MediaError(QStringLiteral("cannot convert this pixel format"));
        // The encoder may still reference the previous frame's buffers; this copies them first if
        // so.
        av::check(av_frame_make_writable(yuv.get()), "frame");
        sws_scale(ctx, frame->data, frame->linesize, 0, frame->height, yuv->data, yuv->linesize);
        av_frame_unref(frame.get());
        // pts counts delivered frames, so gaps or uneven timing in the source are not kept.
        yuv->pts = done;
        encode_and_write(enc.get(), out.get(), ost, yuv.get(), out_pkt.get());
        ++done;
        if (done % 50 == 0) {
            // Checked every 50 frames, on the bytes written so far.
            if (passes_limit(done, avio_tell(out->pb))) return Outcome::too_large;
            emit progress(done, _total);
        }
    }
    // The loop also ends when the decoder stops for a cancel; this tells that apart from the end
    // of input.
    if (_stop.load()) return Outcome::cancelled;

    // A null frame drains the frames the encoder still holds before the trailer is written.
    encode_and_write(enc.get(), out.get(), ost, nullptr, out_pkt.get());
    av::check(av_write_trailer(out.get()), "write");
    const int close_rc = avio_closep(&out->pb);
    if (close_rc < 0) throw FileError(QStringLiteral("%1: %2").arg(part, av::error_text(close_rc)));
    return Outcome::complete;
}

}  // namespace morvane::media

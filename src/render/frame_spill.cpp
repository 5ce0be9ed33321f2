/*
 * Keeps RGB32 frames on disk, each compressed on its own, and gives any of them back by position.
 * The constructor makes a temporary file and sizes one scratch buffer for a frame's pixels and one
 * for its compressed form. put copies a frame's rows into the plain buffer, compresses them into
 * the packed one and appends the result at _end, recording where it went. get reads that range
 * back and decompresses it into a new frame. Both buffers and both zstd contexts are shared by
 * every call.
 */
#include "render/frame_spill.h"

#include "common/error.h"
#include "render/frame_store.h"

#include <zstd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cstring>

namespace morvane::render {

namespace {
// The fastest level: frames are written once and read twice, and the
// palette mapping beside it costs far more than this.
constexpr int LEVEL = 1;
}  // namespace

FrameSpill::FrameSpill(const QString& dir, int width, int height)
    : _width(width), _height(height), _row(std::size_t(std::max(width, 0)) * 4) {
    // _row was already computed in the initializer list, where max keeps a negative width from
    // wrapping to a huge unsigned count.
    if (width <= 0 || height <= 0)
        throw MediaError(QStringLiteral("frame spill: frame size %1x%2").arg(width).arg(height));
    QDir().mkpath(dir);
    auto file = std::make_unique<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("frames-XXXXXX.spill")));
    if (!file->open())
        throw FileError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dir), file->errorString()));
    // Without a name from now on where the system allows it (the open file
    // stays usable); elsewhere the temporary file removes itself when closed.
    QFile::remove(file->fileName());
    _file = std::move(file);
    _plain.resize(_row * std::size_t(height));
    // The worst-case compressed size of one frame, so compression never runs out of room and any
    // stored frame fits back in when read.
    _packed.resize(ZSTD_compressBound(_plain.size()));
    _cctx = ZSTD_createCCtx();
    _dctx = ZSTD_createDCtx();
    if (!_cctx || !_dctx) throw std::bad_alloc();
}

FrameSpill::~FrameSpill() {
    ZSTD_freeCCtx(static_cast<ZSTD_CCtx*>(_cctx));
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(_dctx));
}

void FrameSpill::put(const AVFrame* frame) {
    expect_rgb32(frame, _width, _height, "frame spill");
    for (int y = 0; y < _height; ++y)
        std::memcpy(_plain.data() + _row * std::size_t(y), frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0],
                    _row);
    const std::size_t n = ZSTD_compressCCtx(static_cast<ZSTD_CCtx*>(_cctx), _packed.data(), _packed.size(),
                                            _plain.data(), _plain.size(), LEVEL);
    if (ZSTD_isError(n))
        throw MediaError(QStringLiteral("frame spill: %1").arg(QString::fromLatin1(ZSTD_getErrorName(n))));
    if (!_file->seek(qint64(_end)) ||
        _file->write(reinterpret_cast<const char*>(_packed.data()), qint64(n)) != qint64(n))
        throw FileError(_file->errorString());
    // Frames lie back to back with no header of their own, so this offset and length are the only
    // way get can find one.
    _index.push_back({_end, n});
    _end += n;
}

av::FramePtr FrameSpill::get(std::size_t i) {
    if (i >= _index.size()) throw MediaError(QStringLiteral("frame spill: no frame %1").arg(i));
    const Entry e = _index[i];
    // Written frames may still sit in the file's buffer.
    if (!_file->flush()) throw FileError(_file->errorString());
    if (!_file->seek(qint64(e.offset)) ||
        _file->read(reinterpret_cast<char*>(_packed.data()), qint64(e.bytes)) != qint64(e.bytes))
        throw FileError(_file->errorString());
    const std::size_t n =
        ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(_dctx), _plain.data(), _plain.size(), _packed.data(), e.bytes);
    // A result shorter or longer than one whole frame means the stored bytes do not decode to this
    // spill's frame size.
    if (ZSTD_isError(n) || n != _plain.size())
        throw MediaError(QStringLiteral("frame spill: frame %1 came back damaged").arg(i));
    av::FramePtr out = av::make_frame();
    out->format = AV_PIX_FMT_RGB32;
    out->width = _width;
    out->height = _height;
    av::check(av_frame_get_buffer(out.get(), 0), "frame");
    for (int y = 0; y < _height; ++y)
        std::memcpy(out->data[0] + std::ptrdiff_t(y) * out->linesize[0], _plain.data() + _row * std::size_t(y), _row);
    return out;
}

}  // namespace morvane::render

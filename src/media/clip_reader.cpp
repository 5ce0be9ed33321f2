#include "media/clip_reader.h"

#include "common/error.h"
#include "common/ffmpeg.h"
#include "media/decoder.h"

namespace morvane::media {

namespace {

QString error_message(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

ClipReader::ClipReader(QString path) : Job("morvane-read"), _path(std::move(path)) {}

void ClipReader::run() {
    try {
        _info = probe(_path, &_stop);
        if (cancelled()) return;
        _table = probe_pts(_path, &_stop);
        if (cancelled()) return;
        settle_fps(_info, _table);
    } catch (const std::exception& e) {
        if (!cancelled()) emit failed(error_message(e));
        return;
    }
    if (!cancelled()) emit done();
}

DecodeCheck::DecodeCheck(QString path) : Job("morvane-check"), _path(std::move(path)) {}

void DecodeCheck::run() {
    QString text;
    try {
        Decoder d(_path, &_stop, 1, FF_THREAD_SLICE);
        av::FramePtr frame = av::make_frame();
        d.next(frame.get());
    } catch (const std::exception& e) {
        text = error_message(e);
    }
    if (!cancelled()) emit reason(text);
}

}  // namespace morvane::media

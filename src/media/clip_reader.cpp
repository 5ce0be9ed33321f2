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

// The failure `e` as an OpenError: its own kind, else Undecodable.
OpenError as_open_error(const std::exception& e) {
    if (const auto* open = dynamic_cast<const OpenError*>(&e)) return *open;
    return OpenError(OpenProblem::Undecodable, error_message(e));
}

}  // namespace

ClipReader::ClipReader(QString path) : Job("morvane-read"), _path(std::move(path)) {}

void ClipReader::run() {
    try {
        _info = probe(_path, &_stop);
        if (cancelled()) return;
        // Before the table: a file that shows nothing fails at once, however long.
        check_first_picture(_path, &_stop);
        if (cancelled()) return;
        _table = probe_pts(_path, &_stop);
        if (cancelled()) return;
        settle_fps(_info, _table);
    } catch (const std::exception& e) {
        if (cancelled()) return;
        _failure = as_open_error(e);
        emit failed(error_message(e));
        return;
    }
    if (!cancelled()) emit done();
}

DecodeCheck::DecodeCheck(QString path) : Job("morvane-check"), _path(std::move(path)) {}

void DecodeCheck::run() {
    try {
        check_first_picture(_path, &_stop);
        // A picture came out here: the preview's own decoder failed where
        // this one did not, and says no more.
        _failure.emplace(OpenProblem::Undecodable, QString());
    } catch (const std::exception& e) {
        _failure = as_open_error(e);
    }
    if (!cancelled()) emit reason(_failure->detail());
}

}  // namespace morvane::media

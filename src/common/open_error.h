#pragma once
// Why a file cannot be opened as a clip, told apart so that the window and
// the command line can say what is wrong with the file and what to do
// (settings/failure_text.h words it in the interface language). The media
// readers raise it where they find the fault.
#include "common/error.h"

#include <QString>

namespace morvane {

enum class OpenProblem {
    Missing,       // nothing at the path
    NoPermission,  // the file may not be read
    NotAFile,      // a folder, a pipe or a device
    Empty,         // zero bytes
    NotMedia,      // bytes of no media format (a text file named .mp4)
    NoVideo,       // media without a picture stream (audio only)
    StillImage,    // a single picture (PNG, JPEG), not a video
    Encrypted,     // the pictures are encrypted (DRM)
    NoDecoder,     // a codec this build cannot decode
    Undecodable,   // a video stream that gives no picture (damaged, cut short)
};

// A MediaError (its kind in reports stays "MediaError") that says which
// problem it is. `detail` is the library's or the system's own text, empty
// when it would add nothing; `codec` names the stream's codec where known.
class OpenError : public MediaError {
public:
    OpenError(OpenProblem problem, const QString& detail, const QString& codec = {})
        : MediaError(detail.isEmpty() ? QString::fromUtf8(name(problem)) : detail),
          _problem(problem),
          _detail(detail),
          _codec(codec) {}
    OpenProblem problem() const noexcept { return _problem; }
    const QString& detail() const noexcept { return _detail; }
    const QString& codec() const noexcept { return _codec; }

    // The message of a report without a detail: a short name of the problem
    // (the diagnostic modes print it; the window and the command line say
    // the problem in the interface language instead).
    static const char* name(OpenProblem p) noexcept {
        switch (p) {
            case OpenProblem::Missing:
                return "No such file or directory";
            case OpenProblem::NoPermission:
                return "Permission denied";
            case OpenProblem::NotAFile:
                return "not a regular file (a folder, pipe or device cannot be read as a video)";
            case OpenProblem::Empty:
                return "empty file";
            case OpenProblem::NotMedia:
                return "not a media file";
            case OpenProblem::NoVideo:
                return "This file has no video, only sound.";
            case OpenProblem::StillImage:
                return "a still image, not a video";
            case OpenProblem::Encrypted:
                return "encrypted video";
            case OpenProblem::NoDecoder:
                return "no decoder for this video codec";
            case OpenProblem::Undecodable:
                return "no picture could be decoded";
        }
        return "cannot open";
    }

private:
    OpenProblem _problem;
    QString _detail;
    QString _codec;
};

}  // namespace morvane

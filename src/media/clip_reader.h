#pragma once
// The background halves of opening a clip: reading the file's description and
// frame times (a damaged or huge file can take many seconds), and finding out
// why the decoder shows nothing of a file that read well.
#include <QObject>
#include <QString>

#include "common/job.h"
#include "common/open_error.h"
#include "media/media.h"

#include <optional>

namespace morvane::media {

// Probes `path`, decodes its first picture (a file that shows nothing fails
// here, before the window lets go of the clip it has open), reads its frame
// time table and settles its true frame rate, on a thread named
// "morvane-read". A cancelled reader reports nothing.
class ClipReader final : public Job {
    Q_OBJECT
public:
    explicit ClipReader(QString path);

    const QString& path() const { return _path; }
    // The results: written on the job's thread before `done` is sent, read
    // on the receiving thread after it arrives (the queued delivery orders them).
    const MediaInfo& info() const { return _info; }
    const FrameTable& table() const { return _table; }
    // Why the file did not open, written before `failed` is sent, as the
    // results are; an error of no named kind counts as Undecodable.
    const std::optional<OpenError>& failure() const { return _failure; }

signals:
    void done();
    // The library's or the system's own text (failure() says more).
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override {
        _failure.emplace(OpenProblem::Undecodable, text);
        emit failed(text);
    }

private:
    const QString _path;
    MediaInfo _info;
    FrameTable _table;
    std::optional<OpenError> _failure;
};

// Opens `path` the way the preview does and decodes up to its first frame, on
// a thread named "morvane-check"; reports why it failed (failure(), written
// before `reason` is sent), or nothing when a picture came out after all. A
// cancelled check reports nothing.
class DecodeCheck final : public Job {
    Q_OBJECT
public:
    explicit DecodeCheck(QString path);
    const QString& path() const { return _path; }
    const std::optional<OpenError>& failure() const { return _failure; }

signals:
    void reason(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override {
        _failure.emplace(OpenProblem::Undecodable, text);
        emit reason(text);
    }

private:
    const QString _path;
    std::optional<OpenError> _failure;
};

}  // namespace morvane::media

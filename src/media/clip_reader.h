#pragma once
// The background halves of opening a clip: reading the file's description and
// frame times (a damaged or huge file can take many seconds), and finding out
// why the decoder shows nothing of a file that read well.
#include <QObject>
#include <QString>

#include "common/job.h"
#include "media/media.h"

namespace morvane::media {

// Probes `path`, reads its frame time table and settles its true frame rate,
// on a thread named "morvane-read". A cancelled reader reports nothing.
class ClipReader final : public Job {
    Q_OBJECT
public:
    explicit ClipReader(QString path);

    const QString& path() const { return _path; }
    // The results: written on the job's thread before `done` is sent, read
    // on the receiving thread after it arrives (the queued delivery orders them).
    const MediaInfo& info() const { return _info; }
    const FrameTable& table() const { return _table; }

signals:
    void done();
    // The probe's own message (the file is no video, cannot be opened, …).
    void failed(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit failed(text); }

private:
    const QString _path;
    MediaInfo _info;
    FrameTable _table;
};

// Opens `path` the way the preview does and decodes up to its first frame, on
// a thread named "morvane-check"; reports the decoder's reason for failing,
// or empty text when it failed without one (no frame came out). A cancelled
// check reports nothing.
class DecodeCheck final : public Job {
    Q_OBJECT
public:
    explicit DecodeCheck(QString path);
    const QString& path() const { return _path; }

signals:
    void reason(const QString& text);

protected:
    void run() override;
    void start_failed(const QString& text) override { emit reason(text); }

private:
    const QString _path;
};

}  // namespace morvane::media

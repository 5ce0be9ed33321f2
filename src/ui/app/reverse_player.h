#pragma once
// The window's side of reverse playback's frames: the IN..OUT range of the
// file the preview decodes, decoded once into a reverse cache
// (media/reverse.h) on its own thread. The cache is the frame source that
// playback shows from OUT down to IN on its own play timer; this controller
// only builds it, reports the build and hands it over when it is ready.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <tuple>

namespace morvane::media {
class ReverseCache;
}

namespace morvane::ui {

struct ClipSession;

class ReversePlayer : public QObject {
    Q_OBJECT
public:
    using Key = std::tuple<QString, int, int>;  // (source file, IN, OUT)

    explicit ReversePlayer(ClipSession& s, QObject* parent = nullptr);
    ~ReversePlayer() override;

    // The cache's key for the file the preview decodes and the current range.
    Key _rev_key() const;
    // Cancels a cache still building and forgets the cache.
    void _drop_reverse();
    // Playback wants the range's frames, `w`×`h` each: a ready cache of the
    // current key is handed over at once; otherwise one is built (a request
    // while one builds does nothing).
    void _play_reverse(int w, int h);
    void _on_rev_progress(int done, int total);
    void _on_rev_ready(int count);
    void _on_rev_failed(const QString& text);

    const std::shared_ptr<media::ReverseCache>& cache() const { return _rev; }
    bool building() const;

signals:
    // A cache of the current range holds frames: playback may show them.
    void framesReady(const std::shared_ptr<media::ReverseCache>& frames);
    // The cache build's progress, for the export column's progress bar:
    // shown with a label at 0, moved, hidden again.
    void buildShown(const QString& label);
    void buildProgress(int percent);
    void buildHidden();
    // A short message for the user.
    void notice(const QString& text);

private:
    ClipSession& _s;
    std::shared_ptr<media::ReverseCache> _rev;
    std::optional<Key> _key;
};

}  // namespace morvane::ui

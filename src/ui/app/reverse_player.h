#pragma once
// The window's side of reverse playback: the IN..OUT range decoded once into
// a reverse cache (media/reverse.h) on its own thread, then shown from OUT
// down to IN on the play timer that forward playback uses.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <tuple>

#include "ui/app/parts.h"

namespace morvane::media {
class ReverseCache;
}

namespace morvane::ui {

struct ClipSession;

class ReversePlayer : public QObject {
    Q_OBJECT
public:
    // Image size of a cache made without an engine.
    static constexpr int NO_ENGINE_W = 960;
    static constexpr int NO_ENGINE_H = 540;

    using Key = std::tuple<QString, int, int>;  // (source file, IN, OUT)

    ReversePlayer(ClipSession& s, WindowParts& p, QObject* parent = nullptr);
    ~ReversePlayer() override;

    // The cache's key for the file the preview decodes and the current range.
    Key _rev_key() const;
    // Cancels a cache still building and forgets the cache.
    void _drop_reverse();
    // Plays the cached range backwards, building the cache first when needed.
    void _play_reverse();
    void _on_rev_progress(int done, int total);
    void _on_rev_ready(int count);
    void _on_rev_failed(const QString& text);
    void _start_reverse_timer();
    // One tick of reverse playback (the play timer, while reverse plays).
    void _tick_reverse();

    const std::shared_ptr<media::ReverseCache>& cache() const { return _rev; }
    bool building() const;
    int rev_i = 0;

signals:
    // The cache build's progress, for the export column's progress bar:
    // shown with a label at 0, moved, hidden again.
    void buildShown(const QString& label);
    void buildProgress(int percent);
    void buildHidden();

private:
    ClipSession& _s;
    WindowParts& _p;
    std::shared_ptr<media::ReverseCache> _rev;
    std::optional<Key> _key;
};

}  // namespace morvane::ui

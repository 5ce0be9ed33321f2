#pragma once
// GIF export: the parameter record, the frame-rate steps, the presets, the
// suggested file name and ExportThread, the job that writes one GIF in-process.
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace morvane::render {

struct Grade;  // adjustment record (grade.h)

// The only GIF frame rates offered, in slider order (indices 0..7).
inline constexpr std::array<double, 8> FPS_STEPS = {5, 8, 10, 12.5, 15, 20, 25, 30};

// Share of the progress bar given to decoding and feeding.
inline constexpr int FEED_SHARE = 10;

struct Settings {
    double fps = 25.0;
    int width = 1920;
    int height = 1080;
    int quality = 80;   // 10..100
    double speed = 1.0; // playback speed factor
    bool reverse = false;

    int colors() const;
    QString dither() const;
    long long estimate_bytes(double seconds) const;
};

struct Preset {
    QString key;
    QString title;
    double fps = 25.0;
    int height = 1080;
    int quality = 80;
    QString note;

    QString spec() const;
    std::pair<int, int> out_size(int src_w, int src_h) const;
    Settings settings(int src_w, int src_h) const;
};

// "fhd", "hd", "sd" in card order; titles and notes in the start-up language.
const std::vector<Preset>& PRESETS();

int nearest_fps_index(double fps);
int even(double n);
const Preset& preset_by_key(const QString& key);
QString suggest_name(const QString& src_path, const Settings& settings);

}  // namespace morvane::render

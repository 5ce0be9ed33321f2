#pragma once
// Shared by the export tests: a Settings record in one line, and a home folder
// of its own for the message table (which reads the settings file).
#include "fixtures/fixtures.h"
#include "render/encoder.h"


namespace encoder_testing {

inline morvane::render::Settings settings(int w, int h, double fps, int quality = 55, double speed = 1.0,
                                          bool reverse = false) {
    morvane::render::Settings s;
    s.width = w;
    s.height = h;
    s.fps = fps;
    s.quality = quality;
    s.speed = speed;
    s.reverse = reverse;
    return s;
}

// Points HOME at a temporary folder for the rest of the process.
inline const QString home_isolated = fixtures::fake_home();

}  // namespace encoder_testing

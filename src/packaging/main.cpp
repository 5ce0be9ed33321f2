#include "common/ffmpeg.h"
#include "packaging/modes/modes.h"

int main(int argc, char** argv) {
    morvane::modes::setup_console();
    morvane::av::quiet_log();
    return morvane::modes::dispatch(morvane::modes::arguments(argc, argv), argc, argv);
}

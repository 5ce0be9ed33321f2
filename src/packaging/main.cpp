#include "common/ffmpeg.h"
#include "common/job.h"
#include "packaging/modes/modes.h"

int main(int argc, char** argv) {
    morvane::modes::setup_console();
    morvane::av::quiet_log();
    const int code = morvane::modes::dispatch(morvane::modes::arguments(argc, argv), argc, argv);
    // Every mode ends through the one quit sequence: background jobs must not
    // outlive the program's static objects.
    morvane::quit_jobs(code);
    return code;
}

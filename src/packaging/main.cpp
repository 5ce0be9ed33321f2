#include "common/ffmpeg.h"
#include "packaging/modes/modes.h"

#include <QStringList>

int main(int argc, char** argv) {
    morvane::modes::setup_console();
    morvane::av::quiet_log();
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return morvane::modes::dispatch(args, argc, argv);
}

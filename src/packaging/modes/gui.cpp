#include "packaging/modes/modes.h"

#include "ui/app/startup.h"

// The launch without a switch and "--guicheck": both belong to the GUI start-up.
namespace morvane::modes {

int gui(std::FILE*, int argc, char** argv) { return ui::main(argc, argv); }

int guicheck(std::FILE* out, int argc, char** argv) { return ui::guicheck(out, argc, argv); }

}  // namespace morvane::modes

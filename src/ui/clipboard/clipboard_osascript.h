#pragma once
// The macOS form: each operation runs the AppleScript runner "osascript" with
// the argument "-" and the script on standard input. The GIF's path travels as
// the runner's next argument and is never spliced into the script text. The
// entry the script writes stays on the system pasteboard after the program
// quits, which the toolkit's own clipboard does not do.
#include "ui/clipboard/backend.h"

namespace morvane::clipboard {

class OsascriptBackend final : public Backend {
public:
    struct Limits {
        int copy_ms = 60000;   // copy_gif
        int query_ms = 20000;  // clear, current_file
    };

    OsascriptBackend() = default;
    explicit OsascriptBackend(Limits limits) : _limits(limits) {}

    Result copy_file(const QString& abs_path) override;
    void clear() override;
    QString current_file() override;

    // The script texts handed to the runner (exposed for tests).
    static QString copy_script();
    static QString clear_script();
    static QString current_script();

private:
    Limits _limits;
};

}  // namespace morvane::clipboard

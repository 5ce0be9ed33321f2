#pragma once
// The platform forms behind the clipboard bridge. Each form gets an absolute
// path to an existing file; the shared checks happen once, in `copy_with`.
#include "ui/clipboard/clipboard.h"

namespace morvane::clipboard {

class Backend {
public:
    virtual ~Backend() = default;
    // `abs_path` is absolute and names an existing file.
    virtual Result copy_file(const QString& abs_path) = 0;
    virtual void clear() = 0;
    virtual QString current_file() = 0;
};

// The shared half of `copy_gif`: refuses an empty or missing path without
// touching the clipboard, makes it absolute, and hands it to `backend`.
// Never throws.
Result copy_with(Backend& backend, const QString& path);

// The form of the platform this program runs on, chosen on first use.
Backend& platform_backend();

// The toolkit form (Linux and other platforms without a native form).
Backend& toolkit_backend();

#if defined(_WIN32)
// The Win32 form (clipboard_win.cpp, built on Windows only).
Backend& win_backend();
#endif

}  // namespace morvane::clipboard

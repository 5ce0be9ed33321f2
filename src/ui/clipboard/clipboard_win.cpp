// The Win32 form: a CF_HDROP file reference built from the portable DROPFILES
// block, through the clipboard and memory calls of user32, kernel32 and shell32.
// Built on Windows only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shellapi.h>
#include <windows.h>

#include <QDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/clipboard/backend.h"
#include "ui/clipboard/winparts.h"

namespace morvane::clipboard {

namespace {

constexpr UINT HDROP_FORMAT = 15;     // CF_HDROP
constexpr UINT ALLOC_FLAGS = 0x0042;  // GMEM_MOVEABLE | GMEM_ZEROINIT
constexpr UINT QUERY_CHARS = 2048;

bool open_clipboard() {
    return open_with_retry([] { return OpenClipboard(nullptr) != 0; }, [](int ms) { Sleep(DWORD(ms)); });
}

// Closes the clipboard on every path once it is open.
struct OpenedClipboard {
    OpenedClipboard() = default;
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    ~OpenedClipboard() { CloseClipboard(); }
};

class WinBackend final : public Backend {
public:
    Result copy_file(const QString& abs_path) override {
        const QByteArray block = dropfiles_block(QDir::toNativeSeparators(abs_path));
        if (!open_clipboard()) return {false, error_text(ERR_WIN_LOCKED)};
        const OpenedClipboard opened;
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(ALLOC_FLAGS, SIZE_T(block.size()));
        if (!mem) return {false, error_text(ERR_WIN_ALLOC)};
        void* dst = GlobalLock(mem);
        if (!dst) {
            GlobalFree(mem);
            return {false, error_text(ERR_WIN_LOCK_MEMORY)};
        }
        std::memcpy(dst, block.constData(), size_t(block.size()));
        GlobalUnlock(mem);
        if (!SetClipboardData(HDROP_FORMAT, mem)) {
            GlobalFree(mem);
            return {false, error_text(ERR_WIN_REFUSED)};
        }
        // The system owns the memory from here on.
        return {true, {}};
    }

    void clear() override {
        if (!open_clipboard()) return;
        const OpenedClipboard opened;
        EmptyClipboard();
    }

    QString current_file() override {
        if (!open_clipboard()) return {};
        const OpenedClipboard opened;
        HANDLE data = GetClipboardData(HDROP_FORMAT);
        if (!data) return {};
        auto drop = static_cast<HDROP>(data);
        // Ask for the length first so that a path longer than the usual
        // buffer is never cut short.
        const UINT needed = DragQueryFileW(drop, 0, nullptr, 0);
        std::vector<wchar_t> buf(std::max<UINT>(QUERY_CHARS, needed + 1), L'\0');
        const UINT got = DragQueryFileW(drop, 0, buf.data(), UINT(buf.size()));
        if (got == 0) return {};
        // Same form as the path given to copy_file: Qt's separators.
        return QDir::fromNativeSeparators(QString::fromWCharArray(buf.data(), int(got)));
    }
};

}  // namespace

Backend& win_backend() {
    static WinBackend form;
    return form;
}

}  // namespace morvane::clipboard

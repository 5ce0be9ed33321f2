#pragma once
// The clip board's window side: the list of GIFs kept during the run, and the
// panel's requests (copy again, save as, remove, clear all) carried out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "ui/board/clip.h"

class QToolButton;
class QWidget;

namespace morvane::board {
class ClipboardPanel;
}

namespace morvane::ui {

struct ClipSession;

class BoardFlow : public QObject {
    Q_OBJECT
public:
    // `board_toggle`: the top bar's toggle of the board layer; `window`: the
    // parent of the flow's dialogs.
    BoardFlow(ClipSession& s, QToolButton* board_toggle, QWidget* window, QObject* parent = nullptr);

    // The panel this flow fills; set once by the window when it builds it.
    void set_panel(board::ClipboardPanel* panel);
    board::ClipboardPanel* panel() const;

    // The entries, oldest first.
    const std::vector<board::Clip>& clips() const { return _clips; }

    // Records the GIF at `path` (a file of the cache folder; anything else,
    // or a missing file, is ignored) with its one-line description `spec`.
    // An entry with the same path is replaced and the new one goes last.
    // Beyond MAX_ITEMS entries the oldest are dropped and their files
    // deleted, except the file the clipboard holds. A visible panel is
    // refilled. Called by Copy with the board (the export flow).
    void add_clip(const QString& path, const QString& spec);

    // Refills the panel from the list, shows the board layer and switches the
    // top-bar board toggle on.
    void _open_board();
    // The board toggle switched: an opened panel is refilled from the list.
    void _on_board_toggled(bool on);

    // The panel's requests.
    void _board_copy(const board::Clip& clip);
    void _board_save(const board::Clip& clip);
    void _board_remove(const board::Clip& clip);
    void _board_clear();

    // Asks where to save `clip`: the save dialog, starting at `start`. Empty
    // text when dismissed. Tests replace it.
    std::function<QString(QWidget* parent, const QString& start)> ask_save_path;

signals:
    // A short message for the user.
    void notice(const QString& text);

private:
    // Drops every entry with `path`, stops its animation, deletes the file
    // (failures ignored) and, when the system clipboard points at it, empties
    // the clipboard. No refill.
    // `on_clipboard`: the file the system clipboard points to, or empty.
    void _forget(QString path, const QString& on_clipboard);
    void _refill_if_visible();
    void _toast(const QString& text);

    ClipSession& _s;
    QPointer<QToolButton> _board_toggle;
    QPointer<QWidget> _window;
    QPointer<board::ClipboardPanel> _panel;
    std::vector<board::Clip> _clips;
    bool _opening = false;  // _open_board is switching the toggle on
};

}  // namespace morvane::ui

#pragma once
// The window's side of updating: the release check on a worker job (the
// window never waits for it), what it found told in the state label of the
// preferences' updates page, a toast or a dialog, the release notes in the
// reader's language as a tidy list, the install question, the download's
// progress in the export column's foot, and the quit that lets the swap
// script replace the program. It also opens the preferences dialog, which
// shares the updates page, the relaunch and the quit with it.
//
// Threads: everything here runs on the GUI thread. The check and install jobs
// only emit their signals; the connections below take `this` as context, so
// every handler runs queued on the GUI thread.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "update/jobs.h"

class QLabel;
class QMessageBox;
class QWidget;

namespace morvane::ui {

class PrefsDialog;

// The half of bilingual release notes to show: the notes may hold a
// Vietnamese part, a line of three or more hyphens (spaces around allowed)
// and an English part. Pieces are trimmed and empty ones dropped; with fewer
// than two, the whole notes (trimmed); else the second when English is
// wanted, the first otherwise.
QString _pick_lang(const QString& notes, bool english);
// Release notes tidied for the dialog, line by line: list items ("-", "*",
// "–", "—" or "•" alone or before a space) become "•  " and the rest of the
// line; other lines stay; runs of blank lines become one, and blank lines at
// the start and the end go.
QString _bulleted(const QString& notes);

class UpdateFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int CHECK_AFTER_MS = 6000;   // automatic check after the window is built
    static constexpr int ASKING_TOAST_MS = 1400;  // "Checking for updates…" of a manual check
    static constexpr int ANSWER_TOAST_MS = 2200;  // "You're on the latest version"
    static constexpr int QUIT_AFTER_MS = 700;     // from the finished install to the quit
    static constexpr int HARD_END_MS = 400;       // from the quit request to the forced end

    // What the flow asks of the world. The defaults are this program's own;
    // tests replace them to aim at a local service and to observe what would
    // otherwise block (modal dialogs) or end the process.
    struct Hooks {
        std::function<update::Service()> service;    // the release service and the running version
        std::function<bool()> enabled;               // this copy can replace itself
        std::function<bool()> translocated;          // a macOS copy run from a temporary copy
        update::UpdateInstall::Installer installer;  // empty: update::install
        std::function<void(int code)> end_process;   // ends the process at once
        // The preferences dialog's modal run; empty: exec.
        std::function<void(PrefsDialog&)> run_prefs;
        // A folder dialog: the folder chosen, empty when cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& start)> pick_folder;
        std::function<void(const QString& folder)> open_folder;
        // The relaunch question's modal run: true for "Reopen now".
        std::function<bool(QMessageBox&)> ask_relaunch;
        // Starts a detached process; false when it could not start.
        std::function<bool(const QString& program, const QStringList& args)> start_detached;
    };
    Hooks hooks;

    // `window`: the program's window (the parent of the flow's dialogs, and
    // what closes after an install).
    explicit UpdateFlow(QWidget* window, QObject* parent = nullptr);
    ~UpdateFlow() override;

    // The automatic check is on, the updater works here and a check is due.
    static bool due();
    // Starts a check; a manual one tells the user about every outcome, an
    // automatic one only about a newer release (and the state label).
    void check_update(bool manual);
    bool busy() const { return _update_busy; }

    // Reports a finished check (GUI thread).
    void _on_update_result(const std::optional<update::Release>& answer, const QString& error, bool manual);
    // Starts the download and installation of `release`.
    void _install_update(const update::Release& release);
    void _on_install_done();
    void _on_install_failed(const QString& text);
    // Closes every window and quits; the process ends HARD_END_MS later in any case.
    void _quit_after_update();

    // The updates page's state label while that page exists.
    void set_update_label(QLabel* label);
    QLabel* update_label() const;

    // Cancels the running check and download; returns at once.
    void shutdown();

signals:
    // The export column's foot changed during an update download: the
    // progress bar shown or hidden, its value (0…100) and the progress label.
    void footProgress(bool shown, int percent, const QString& label);
    // A short message for the user, shown for `msec`.
    void notice(const QString& text, int msec);

private:
    QWidget* _dialog_parent() const;
    void _toast(const QString& text, int msec);
    void _set_label(const QString& text);
    // The export column's progress bar and the progress label (status chip).
    void _show_foot(bool shown, int percent, const QString& label);
    // `text` with the release service's access token blanked out.
    QString _scrub(const QString& text) const;

    QPointer<QWidget> _window;
    bool _update_busy = false;                         // a check is running
    std::shared_ptr<update::UpdateCheck> _update_sig;  // the running (or last) check
    std::shared_ptr<update::UpdateInstall> _install_sig;
    QPointer<QLabel> _lbl_update;
    int _foot_percent = 0;
};

}  // namespace morvane::ui

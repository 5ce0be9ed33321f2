/*
 * Runs the update check and install on background jobs and reports back through signals, a
 * settings label and dialogs. check_update starts a check whose three outcomes all end in
 * _on_update_result. There a newer release is shown with its notes and, once accepted, handed to
 * _install_update. That job reports download progress to the footer and ends in _on_install_done
 * or _on_install_failed. A finished install closes the windows and quits, with a hard process end
 * as a backstop. Outside effects go through the `hooks` set in the constructor, and _update_busy
 * allows one check at a time.
 */
#include "ui/app/update_flow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "common/threads.h"
#include "identity/identity.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/clipboard/desktop.h"
#include "ui/widgets/shared_widgets.h"

namespace morvane::ui {

using i18n::t;

// ---- Release notes ---------------------------------------------------------------

QString _pick_lang(const QString& notes, bool english) {
    // Matches a line holding three or more dashes and nothing else but spaces or tabs.
    static const QRegularExpression rule(QStringLiteral("^[ \\t]*-{3,}[ \\t]*$"));
    QStringList pieces;
    QStringList current;
    // Empty pieces are skipped, so blank runs or back-to-back rules do not shift the order.
    auto close_piece = [&] {
        const QString piece = current.join(QLatin1Char('\n')).trimmed();
        if (!piece.isEmpty()) pieces << piece;
        current.clear();
    };
    QString text = notes;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (rule.match(line).hasMatch())
            close_piece();
        else
            current << line;
    }
    close_piece();
    // With fewer than two pieces the notes are shown whole. Otherwise the first piece counts as
    // the non-English text and the second as the English: "A\n---\nB" gives "B" for English and
    // "A" otherwise. Any pieces after the second are ignored.
    if (pieces.size() < 2) return notes.trimmed();
    return english ? pieces[1] : pieces[0];
}

QString _bulleted(const QString& notes) {
    // The hyphen, the asterisk, the en dash, the em dash and the bullet all count as list marks.
    static const QString marks = QStringLiteral("-*–—•");
    QStringList out;
    QString text = notes;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            // Blank lines at the start are dropped, and a run of blank lines becomes one.
            if (!out.isEmpty() && !out.last().isEmpty()) out << QString();
            continue;
        }
        // A mark counts only when it stands alone or is followed by a space. "- fix" becomes "•
        // fix", while "-flag" and "--- x" stay as written.
        if (marks.contains(line[0]) && (line.size() == 1 || line[1] == QLatin1Char(' ')))
            out << QStringLiteral("•  ") + line.mid(1).trimmed();
        else
            out << line;
    }
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    // Trailing blank lines have already been removed, so the text ends on its last entry.
    return out.join(QLatin1Char('\n'));
}

// ---- The flow --------------------------------------------------------------------

UpdateFlow::UpdateFlow(QWidget* window, QObject* parent) : QObject(parent), _window(window) {
    // These are the default hooks; every check, dialog, process start and exit below goes through
    // them.
    hooks.service = [] { return update::Service::from_identity(); };
    hooks.enabled = [] { return update::enabled(); };
    hooks.translocated = [] { return update::translocated(); };
    // Flushes C stdio and ends the process through quick_exit, so no destructors or static
    // destructors run.
    hooks.end_process = [](int code) {
        std::fflush(nullptr);
        std::quick_exit(code);
    };
    hooks.pick_folder = [](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start);
    };
    hooks.open_folder = [](const QString& folder) { open_folder(folder); };
    hooks.ask_relaunch = [](QMessageBox& box) {
        box.exec();
        // True only when the clicked button has the accept role; closing the box in any other way
        // answers false.
        return box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
    };
    hooks.start_detached = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };
}

UpdateFlow::~UpdateFlow() = default;

bool UpdateFlow::due() {
    // All three must hold; the setting is treated as on when it was never stored.
    return settings::get_bool("auto_update_check", true) && update::enabled() && update::check_due();
}

QWidget* UpdateFlow::_dialog_parent() const {
    // The preferences dialog is usually open when the user checks from it.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return _window;
}

void UpdateFlow::set_update_label(QLabel* label) { _lbl_update = label; }

QLabel* UpdateFlow::update_label() const { return _lbl_update; }

void UpdateFlow::_toast(const QString& text, int msec) { emit notice(text, msec); }

void UpdateFlow::_show_foot(bool shown, int percent, const QString& label) { emit footProgress(shown, percent, label); }

void UpdateFlow::_set_label(const QString& text) {
    if (_lbl_update) _lbl_update->setText(text);
}

QString UpdateFlow::_scrub(const QString& text) const {
    // Wherever the service token appears in a message, it is replaced with asterisks before the
    // message is shown.
    const QString token = hooks.service().token;
    if (token.isEmpty()) return text;
    QString out = text;
    return out.replace(token, QStringLiteral("***"));
}

void UpdateFlow::check_update(bool manual) {
    // In a build without this feature, a manual check explains why, and an automatic one stays
    // silent.
    if (!identity::current().feature(QStringLiteral("updates"))) {
        if (manual) alert(_dialog_parent(), t("update.internal"));
        return;
    }
    // A second check while one is running is dropped without a message, even a manual one.
    if (_update_busy) return;
    _update_busy = true;
    if (manual) _toast(t("prefs.asking"), ASKING_TOAST_MS);

    auto job = make_shared_job<update::UpdateCheck>(hooks.service());
    using update::UpdateCheck;
    connect(job.get(), &UpdateCheck::newer, this,
            [this, manual](const QString& version, const QString& notes, const QString& url, const QString& sha) {
                _on_update_result(update::Release{version, notes, url, sha}, {}, manual);
            });
    connect(job.get(), &UpdateCheck::current, this, [this, manual] { _on_update_result(std::nullopt, {}, manual); });
    connect(job.get(), &UpdateCheck::failed, this, [this, manual](const QString& text) {
        // A failure always carries a text; an empty one still counts as a failure.
        _on_update_result(std::nullopt, text.isEmpty() ? QStringLiteral("?") : text, manual);
    });
    // Kept so that shutdown can cancel it.
    _update_sig = job;
    job->start();
    // A check that fails still counts for the once-a-day rule.
    update::mark_checked();
}

void UpdateFlow::_on_update_result(const std::optional<update::Release>& answer, const QString& error, bool manual) {
    // Cleared first, so every outcome allows the next check.
    _update_busy = false;
    const QString running = hooks.service().version;
    if (!error.isEmpty()) {
        // Said once: on the updates page while it is open, else in a dialog
        // for a manual check.
        const QString msg = t("dyn.check_failed", {{"err", _scrub(error)}});
        _set_label(msg);
        // When the label exists, the failure is shown only there.
        if (manual && !_lbl_update) alert(_dialog_parent(), msg);
        return;
    }
    if (!answer) {
        const QString msg = t("dyn.up_to_date", {{"ver", running}});
        _set_label(msg);
        if (manual) _toast(msg, ANSWER_TOAST_MS);
        return;
    }
    _set_label(t("dyn.new_version", {{"ver", answer->version}}));
    // Only the "en" interface language picks the English piece.
    const QString picked = _pick_lang(answer->notes.trimmed(), i18n::current() == QLatin1String("en"));
    const QString body = t("dyn.update_body", {{"ver", answer->version}, {"now", running}}) +
                         _bulleted(picked.isEmpty() ? t("dyn.update_note") : picked);
    // When updating is turned off or the program is translocated, the user gets a hint and no
    // offer to install.
    if (!hooks.enabled()) {
        alert(_dialog_parent(), _scrub(body + QStringLiteral("\n\n") + update::manual_hint()));
        return;
    }
    if (hooks.translocated()) {
        alert(_dialog_parent(), _scrub(body + QStringLiteral("\n\n") + update::TRANSLOCATED_HINT()));
        return;
    }
    // No: nothing is remembered, and the next due check asks again.
    if (alert(_dialog_parent(), _scrub(body + t("dlg.install_now")), true)) _install_update(*answer);
}

void UpdateFlow::_install_update(const update::Release& release) {
    auto job = make_shared_job<update::UpdateInstall>(hooks.service(), release, hooks.installer);
    _foot_percent = 0;
    _show_foot(true, 0, t("prefs.downloading"));
    using update::UpdateInstall;
    connect(job.get(), &UpdateInstall::progress, this, [this](qint64 done, qint64 total) {
        // An unknown total (0 or less) shows 0%. For example, 512 of 2048 bytes gives 25%, and the
        // value is capped at 100.
        const qint64 pct = total > 0 && done > 0 ? done * 100 / total : 0;
        _foot_percent = static_cast<int>(std::min<qint64>(pct, 100));
        _show_foot(true, _foot_percent, t("prefs.downloading"));
    });
    connect(job.get(), &UpdateInstall::failed, this, &UpdateFlow::_on_install_failed);
    connect(job.get(), &UpdateInstall::installed, this, &UpdateFlow::_on_install_done);
    _install_sig = job;
    job->start();
}

void UpdateFlow::_on_install_done() {
    // The footer is hidden but keeps the last percentage it showed.
    _show_foot(false, _foot_percent, t("prefs.updated"));
    _toast(t("prefs.updated"), ANSWER_TOAST_MS);
    // The swap script waits for this process to end before it touches the
    // program; one that stayed would be replaced under its feet.
    QTimer::singleShot(QUIT_AFTER_MS, this, &UpdateFlow::_quit_after_update);
}

void UpdateFlow::_on_install_failed(const QString& text) {
    // An empty label goes with the hidden footer; the error itself is shown in a dialog.
    _show_foot(false, _foot_percent, QString());
    alert(_dialog_parent(), t("dyn.update_failed", {{"msg", _scrub(text)}}));
}

void UpdateFlow::_quit_after_update() {
    QWidget* main = _window;
    // Modal dialogs first, so that their nested event loops end.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != main && w->isVisible()) w->close();
    if (main) main->close();
    // quit ends only the main event loop, so the timer below has to be parented to qApp to fire.
    QCoreApplication::quit();
    // In case some event loop still holds the process.
    QTimer::singleShot(HARD_END_MS, qApp, [end = hooks.end_process] { end(0); });
}

void UpdateFlow::shutdown() {
    // Only jobs that were ever started are cancelled; both members keep their jobs after they
    // finish.
    if (_update_sig) _update_sig->cancel();
    if (_install_sig) _install_sig->cancel();
}

}  // namespace morvane::ui

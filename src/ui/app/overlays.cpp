/*
 * Shows a self-hiding toast label and a pill widget over the host, both placed against the view's
 * rectangle in host coordinates. toast() sets the text, sizes, places and shows the label, then
 * restarts the single-shot timer whose timeout hides it. place() moves both again after a resize.
 * Without the host or view, placement is skipped.
 */
#include "ui/app/overlays.h"

#include "settings/i18n.h"

#include <QLabel>

#include "ui/widgets/shared_widgets.h"

namespace morvane::ui {

Overlays::Overlays(QWidget* host, QWidget* view, QObject* parent)
    : QObject(parent), _host(host), _view(view), _toast(new QLabel(host)), _pill(new TheDangChay(host)) {
    _toast->setObjectName(QStringLiteral("Toast"));
    _toast->setAlignment(Qt::AlignCenter);
    // Clicks pass through the toast to the widgets under it.
    _toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    _toast->hide();
    _pill->hide();
    _toast_timer.setSingleShot(true);
    connect(&_toast_timer, &QTimer::timeout, _toast, &QWidget::hide);
}

void Overlays::toast(const QString& text, int msec) {
    _toast->setText(text);
    _toast->adjustSize();
    _place_toast();
    _toast->show();
    _toast->raise();
    // Restarting resets the timer, so a new toast gets its full time; a negative msec becomes 0.
    _toast_timer.start(std::max(0, msec));
}

void Overlays::_bat_pill(const QString& task, const QString& figure) {
    _pill->dat(task, figure);
    _place_pill();
    _pill->show();
    _pill->raise();
}

void Overlays::_tat_pill() { _pill->hide(); }

void Overlays::place() {
    _place_toast();
    _place_pill();
}

namespace {
// The view's rectangle in the host's coordinates.
QRect view_rect(QWidget* host, QWidget* view) {
    // QPointer members read null once their widget is destroyed; the empty rectangle makes the
    // placers return early.
    if (!host || !view) return {};
    return QRect(view->mapTo(host, QPoint(0, 0)), view->size());
}
}  // namespace

void Overlays::_place_toast() {
    const QRect r = view_rect(_host, _view);
    if (r.isNull()) return;
    // Centres the toast. With a view 400 wide at left 0, a 100 px toast gets x = 150; a 500 px
    // toast gets -50, clamped to 0.
    const int x = std::max(r.left(), r.left() + (r.width() - _toast->width()) / 2);
    // QRect's bottom() is inclusive, so +1 gives the view's lower edge.
    _toast->move(x, r.bottom() + 1 - TOAST_LIFT - _toast->height());
}

void Overlays::_place_pill() {
    const QRect r = view_rect(_host, _view);
    if (r.isNull()) return;
    // The size is updated first so the pill's right edge lands PILL_LE px inside the corner.
    _pill->adjustSize();
    _pill->move(r.right() + 1 - PILL_LE - _pill->width(), r.bottom() + 1 - PILL_LE - _pill->height());
}

void Overlays::show_work(int percent) {
    _bat_pill(i18n::t("pill.working"), percent > 0 ? QStringLiteral("%1%").arg(percent) : QString());
}

}  // namespace morvane::ui

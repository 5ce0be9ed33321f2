#pragma once
// The two floating children of the central widget: the toast (a short message
// that hides itself) and the progress pill. Both are placed against the video
// view and placed again whenever the window changes size.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QLabel;
class QWidget;

namespace morvane::ui {

class TheDangChay;

class Overlays : public QObject {
    Q_OBJECT
public:
    static constexpr int PILL_LE = 16;     // px between the pill and the view's bottom-right corner
    static constexpr int TOAST_MS = 2200;  // default life of a toast
    static constexpr int TOAST_LIFT = 18;  // px between the toast's bottom and the view's bottom

    // `host`: the central widget the overlays float on; `view`: the widget
    // they are placed against.
    Overlays(QWidget* host, QWidget* view, QObject* parent = nullptr);

    // Shows `text` for `msec`; a new toast replaces the one shown.
    void toast(const QString& text, int msec = TOAST_MS);
    // The pill: shown with a task and an optional figure, hidden again.
    void _bat_pill(const QString& task, const QString& figure = QString());
    void _tat_pill();
    // The pill of a running render at `percent` (no figure at 0).
    void show_work(int percent);
    // Places both against the view (on resize and on every update).
    void place();
    void _place_toast();
    void _place_pill();

    QLabel* toast_label() const { return _toast; }
    TheDangChay* pill() const { return _pill; }
    QTimer& toast_timer() { return _toast_timer; }

private:
    QPointer<QWidget> _host;
    QPointer<QWidget> _view;
    QLabel* _toast;
    TheDangChay* _pill;
    QTimer _toast_timer;
};

}  // namespace morvane::ui

#pragma once
// The menu bar and the keyboard shortcuts.
#include <QObject>
#include <QString>

#include "ui/app/parts.h"

class QMainWindow;

namespace morvane::ui {

class Menus : public QObject {
    Q_OBJECT
public:
    explicit Menus(WindowParts& p, QObject* parent = nullptr) : QObject(parent), _p(p) {}
    void _build_menubar(QMainWindow* window);
    void _install_shortcuts(QMainWindow* window);
    // Opens the preferences on `page` ("out", "about").
    void open_prefs(const QString& page);

private:
    WindowParts& _p;
};

}  // namespace morvane::ui

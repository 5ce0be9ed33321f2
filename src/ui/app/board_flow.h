#pragma once
// The clip board panel and the GIFs copied during the run.
#include <QObject>

#include "ui/app/parts.h"

namespace morvane::ui {

class BoardFlow : public QObject {
    Q_OBJECT
public:
    explicit BoardFlow(WindowParts& p, QObject* parent = nullptr) : QObject(parent), _p(p) {}
    void _open_board();

private:
    WindowParts& _p;
};

}  // namespace morvane::ui

#pragma once
// The release check and the in-app update dialogs.
#include <QObject>

#include "ui/app/parts.h"

namespace morvane::ui {

class UpdateFlow : public QObject {
    Q_OBJECT
public:
    static constexpr int CHECK_AFTER_MS = 6000;

    explicit UpdateFlow(WindowParts& p, QObject* parent = nullptr) : QObject(parent), _p(p) {}
    // The automatic check is on, the updater works here and a check is due.
    static bool due();
    void check_update(bool manual);

private:
    WindowParts& _p;
};

}  // namespace morvane::ui

#include "ui/app/columns.h"

#include <QSplitter>
#include <QWidget>
#include <algorithm>

namespace morvane::ui {

Columns::Columns(QSplitter* body, QWidget* right, QObject* parent) : QObject(parent), _body(body), _right(right) {}

void Columns::add_zone(const QString& zone, QWidget* root) { _zones.emplace_back(zone, root); }

QString Columns::_vung_cua(const QObject* obj) const {
    for (const QObject* o = obj; o; o = o->parent())
        for (const auto& [zone, root] : _zones)
            if (root && root == o) return zone;
    return {};
}

void Columns::_dat_vung(const QString& zone) { _vung = zone; }

void Columns::set_column(QWidget* column, bool on) {
    if (!column || !_right) return;
    column->setVisible(on);
    // The right column shows while any of its tiers does.
    bool any = false;
    for (QWidget* tier : _right->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!tier->isHidden() && tier->inherits("QSplitterHandle") == false) any = true;
    _right->setVisible(any);
    _fit_body();
}

void Columns::_fit_body() {
    if (!_body || _body->count() < 3) return;
    const int total = _body->width();
    if (total <= 0) return;
    const int right = (_right && !_right->isHidden()) ? _right_w : 0;
    _body->setSizes({0, std::max(0, total - right), right});
}

}  // namespace morvane::ui

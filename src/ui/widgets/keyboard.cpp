/*
 * Classifies widgets as controls and walks a root widget's descendants to adjust focus policies
 * and accessible names. is_control is the shared test that name_controls uses to pick widgets,
 * while keyboard_focus_only applies its own narrower type test, so line edits and editable
 * choosers keep click focus. set_tab_order links consecutive non-null entries pairwise.
 */
#include "ui/widgets/keyboard.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace morvane::ui {

namespace {

// Only the direct parent is checked, so a line edit nested deeper inside a combo box is not taken
// for that chooser's field.
bool inside_combo(const QWidget* w) { return w->parentWidget() && qobject_cast<const QComboBox*>(w->parentWidget()); }

}  // namespace

bool is_control(const QWidget* w) {
    // Scroll bars are rejected before the slider test below, because QScrollBar derives from
    // QAbstractSlider and would otherwise count.
    if (!w || qobject_cast<const QScrollBar*>(w)) return false;
    if (qobject_cast<const QLineEdit*>(w)) return !inside_combo(w);
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return true;
    // Qt::StrongFocus contains the TabFocus bit, so strong-focus widgets pass this test as well.
    return (w->focusPolicy() & Qt::TabFocus) != 0 && !inside_combo(w);
}

void set_tab_order(const std::vector<QWidget*>& chain) {
    QWidget* prev = nullptr;
    for (QWidget* w : chain) {
        if (!w) continue;
        // Each call places w right after prev; chaining consecutive pairs builds the whole order,
        // e.g. {a, null, b} links a to b.
        if (prev) QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

void keyboard_focus_only(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A column's scroll area is no stop of its own: a click on a label
        // in it would otherwise take the keys from the window.
        if (qobject_cast<QScrollArea*>(w)) {
            w->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        const auto* combo = qobject_cast<const QComboBox*>(w);
        // Widgets already set to NoFocus stay unfocusable rather than gaining Tab focus.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || (combo && !combo->isEditable()))
            if (w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::TabFocus);
    }
}

QString name_from_tip(const QString& tip) {
    // The hint needs at least two whitespace characters before it and no nested brackets, so "Zoom
    // (fit)" with one space keeps its brackets.
    static const QRegularExpression hint(QStringLiteral("\\s{2,}\\([^()]*\\)\\s*$"));
    QString name = tip;
    name.remove(hint);
    return name.split(QLatin1Char('\n')).value(0).trimmed();
}

void name_controls(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!is_control(w) || !w->accessibleName().isEmpty()) continue;
        QString name;
        // Only buttons offer text here; sliders, choosers and fields start empty and fall back to
        // the tooltip.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) name = b->text();
        // Mnemonic ampersands are dropped, e.g. "&Open" becomes "Open".
        name.remove(QLatin1Char('&'));
        name = name.trimmed();
        if (name.isEmpty()) name = name_from_tip(w->toolTip());
        if (!name.isEmpty()) w->setAccessibleName(name);
    }
}

}  // namespace morvane::ui

#pragma once
// The Keyboard Shortcuts window: every key the main window binds, grouped as
// the caller gives them (menu by menu, then the single keys), each line what
// the keys do beside the keys themselves as small caps. It only shows; the
// rows come from the same tables the keys are bound from.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

namespace morvane::ui {

class ShortcutsWindow : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString group;     // heading; rows of one group follow each other
        QString text;      // what the keys do
        QStringList keys;  // as the platform writes them
    };

    // `note` is shown under the list (empty: none).
    ShortcutsWindow(const std::vector<Row>& rows, const QString& note, QWidget* parent = nullptr);

    // What the window lists, in its order.
    const std::vector<Row>& rows() const { return _rows; }

private:
    std::vector<Row> _rows;
};

}  // namespace morvane::ui

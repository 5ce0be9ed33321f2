/*
 * Builds a non-modal dialog that lists shortcut rows in a scrolling two-column grid: the
 * description on the left and its key caps, right-aligned, on the right. Rows are grouped by runs
 * of equal group names, each run under an upper-cased heading, and an optional note sits below the
 * scroll area above a single Close button.
 */
#include "ui/widgets/shortcuts_window.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "look/theme.h"
#include "settings/i18n.h"

namespace morvane::ui {

using i18n::t;

ShortcutsWindow::ShortcutsWindow(const std::vector<Row>& rows, const QString& note, QWidget* parent)
    : QDialog(parent), _rows(rows) {
    setObjectName(QStringLiteral("Shortcuts"));
    setWindowTitle(t("menu.shortcuts"));
    setAccessibleName(t("menu.shortcuts"));
    setModal(false);
    resize(520, 640);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, look::PAD);
    outer->setSpacing(look::GAP);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("SideScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SideContent"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(look::PAD, look::PAD, look::PAD, look::GAP);
    grid->setHorizontalSpacing(look::GAP);
    grid->setVerticalSpacing(look::SPACE[1]);
    grid->setColumnStretch(0, 1);

    int line = 0;
    QString group;
    for (const Row& r : _rows) {
        // A heading starts at the first row and at each change of group, so a group name that
        // recurs after another group gets a second heading; line == 0 also heads a first row whose
        // group is empty and so equal to the initial string.
        if (r.group != group || line == 0) {
            group = r.group;
            auto* title = new QLabel(group.toUpper());
            title->setObjectName(QStringLiteral("GroupTitle"));
            // Every group after the first is preceded by a blank row of SPACE[1] height, and line
            // moves past it before the heading is placed.
            if (line > 0) grid->setRowMinimumHeight(line++, look::SPACE[1]);
            grid->addWidget(title, line++, 0, 1, 2);
        }
        auto* text = new QLabel(r.text);
        text->setWordWrap(true);
        grid->addWidget(text, line, 0);
        auto* caps = new QWidget;
        caps->setObjectName(QStringLiteral("BarGroup"));
        auto* caps_row = new QHBoxLayout(caps);
        caps_row->setContentsMargins(0, 0, 0, 0);
        caps_row->setSpacing(look::SPACE[0]);
        // The leading stretch pushes the caps to the right end of their cell.
        caps_row->addStretch(1);
        for (const QString& k : r.keys) {
            auto* cap = new QLabel(k);
            cap->setObjectName(QStringLiteral("KeyCap"));
            caps_row->addWidget(cap);
        }
        grid->addWidget(caps, line++, 1, Qt::AlignRight);
    }
    // A stretching empty row after the last one takes the spare height, so a short list stays
    // packed at the top.
    grid->setRowStretch(line, 1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    if (!note.isEmpty()) {
        auto* foot = new QLabel(note);
        foot->setObjectName(QStringLiteral("Muted"));
        foot->setWordWrap(true);
        foot->setContentsMargins(look::PAD, 0, look::PAD, 0);
        outer->addWidget(foot);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->setContentsMargins(look::PAD, 0, look::PAD, 0);
    if (QPushButton* close = buttons->button(QDialogButtonBox::Close)) {
        close->setText(t("keys.close"));
        close->setObjectName(QStringLiteral("Primary"));
        close->setIcon(QIcon());
        close->setAccessibleName(t("keys.close"));
    }
    // The Close button has the reject role, so its click emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    outer->addWidget(buttons);
}

}  // namespace morvane::ui

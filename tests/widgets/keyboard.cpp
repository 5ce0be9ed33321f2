// Keyboard access helpers and the Keyboard Shortcuts window: what counts as a
// control, which controls take the focus from Tab only, the Tab order, names
// taken from texts and tooltips, and the window's grouping of its rows.
#include "ui/widgets/keyboard.h"
#include "ui/widgets/shared_widgets.h"
#include "ui/widgets/shortcuts_window.h"
#include "ui/widgets/value_controls.h"
#include "widgets_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace morvane::ui;

namespace {

// A small panel: a button, a tick box, a slider, a plain chooser, an
// editable chooser, a text field and a label, inside a scroll area.
struct Panel {
    QWidget host;
    QScrollArea* scroll = new QScrollArea(&host);
    QWidget* inner = new QWidget;
    QToolButton* button = new QToolButton(inner);
    QCheckBox* tick = new QCheckBox(QStringLiteral("&Bounce"), inner);
    QuietSlider* slider = new QuietSlider(inner);
    HopChon* chooser = new HopChon(false, inner);
    HopChon* editable = new HopChon(false, inner);
    QLineEdit* field = new QLineEdit(inner);
    QLabel* label = new QLabel(QStringLiteral("Size:"), inner);

    Panel() {
        auto* v = new QVBoxLayout(inner);
        for (QWidget* w : std::initializer_list<QWidget*>{button, tick, slider, chooser, editable, field, label})
            v->addWidget(w);
        editable->setEditable(true);
        scroll->setWidget(inner);
        scroll->setWidgetResizable(true);
        host.resize(300, 400);
        scroll->resize(300, 400);
    }
};

}  // namespace

TEST(Keyboard, WhatCountsAsAControl) {
    Panel p;
    for (QWidget* w : std::initializer_list<QWidget*>{p.button, p.tick, p.slider, p.chooser, p.editable, p.field})
        EXPECT_TRUE(is_control(w)) << w->metaObject()->className();
    EXPECT_FALSE(is_control(p.label));
    EXPECT_FALSE(is_control(p.editable->lineEdit()));  // the chooser stands for its field
    EXPECT_FALSE(is_control(p.scroll->verticalScrollBar()));
    EXPECT_FALSE(is_control(nullptr));
}

// Pointer-worked controls take the focus from Tab only; text fields (and an
// editable chooser, typed in) keep taking it from a click; scroll areas take none.
TEST(Keyboard, FocusFromTheKeyboardOnly) {
    Panel p;
    keyboard_focus_only(&p.host);
    for (QWidget* w : std::initializer_list<QWidget*>{p.button, p.tick, p.slider, p.chooser})
        EXPECT_EQ(w->focusPolicy(), Qt::TabFocus) << w->metaObject()->className();
    EXPECT_EQ(p.field->focusPolicy(), Qt::StrongFocus);
    EXPECT_NE(p.editable->focusPolicy() & Qt::ClickFocus, 0);
    EXPECT_EQ(p.scroll->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(p.label->focusPolicy(), Qt::NoFocus);
}

TEST(Keyboard, TabFollowsTheChainAndSkipsNulls) {
    Panel p;
    keyboard_focus_only(&p.host);
    set_tab_order({p.field, nullptr, p.slider, p.button, p.tick});
    p.host.show();
    p.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.host));
    p.field->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walked;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(walked, (std::vector<QWidget*>{p.slider, p.button, p.tick}));
}

// A control without a name takes its text (without the mnemonic), else its
// tooltip without the key hint; a given name is kept; a control with
// neither stays unnamed for its owner to name.
TEST(Keyboard, NamesFromTextOrTooltip) {
    Panel p;
    p.button->setToolTip(QStringLiteral("Loop the range  (L)"));
    p.slider->setAccessibleName(QStringLiteral("Quality"));
    p.slider->setToolTip(QStringLiteral("ignored"));
    name_controls(&p.host);
    EXPECT_EQ(p.button->accessibleName(), QStringLiteral("Loop the range"));
    EXPECT_EQ(p.tick->accessibleName(), QStringLiteral("Bounce"));
    EXPECT_EQ(p.slider->accessibleName(), QStringLiteral("Quality"));
    EXPECT_EQ(p.field->accessibleName(), QString());
}

// The window shows one heading per group, in the order given, and every
// row with each of its keys as a cap.
TEST(ShortcutsWindow, GroupsItsRowsUnderHeadings) {
    const std::vector<ShortcutsWindow::Row> rows{
        {QStringLiteral("File"), QStringLiteral("Open Video…"), {QStringLiteral("Ctrl+O")}},
        {QStringLiteral("File"), QStringLiteral("Quit"), {QStringLiteral("Ctrl+Q")}},
        {QStringLiteral("Single keys"),
         QStringLiteral("Zoom in"),
         {QStringLiteral("+"), QStringLiteral("="), QStringLiteral("Shift++")}},
    };
    ShortcutsWindow w(rows, QStringLiteral("A note"));
    EXPECT_EQ(w.rows().size(), 3u);
    QStringList headings, caps, texts;
    for (const QLabel* l : w.findChildren<QLabel*>()) {
        if (l->objectName() == QLatin1String("GroupTitle"))
            headings << l->text();
        else if (l->objectName() == QLatin1String("KeyCap"))
            caps << l->text();
        else
            texts << l->text();
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("FILE"), QStringLiteral("SINGLE KEYS")}));
    EXPECT_EQ(caps, (QStringList{QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+Q"), QStringLiteral("+"),
                                 QStringLiteral("="), QStringLiteral("Shift++")}));
    EXPECT_TRUE(texts.contains(QStringLiteral("A note")));
    EXPECT_FALSE(w.isModal());
}

MORVANE_WIDGETS_TEST_MAIN

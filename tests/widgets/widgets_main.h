#pragma once
// A widget application with the program's style sheet installed, HOME pointed
// at a temporary folder, and small helpers for rendering and input.
#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "fixtures/fixtures.h"

#include "look/theme.h"

namespace widgets_test {

// The widget painted onto a transparent image at density 1.
inline QImage render(QWidget* w) {
    w->ensurePolished();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// A mouse event delivered straight to the widget, with explicit buttons held.
inline void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPointF pos) { mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
inline void drag_to(QWidget* w, QPointF pos) { mouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
inline void release(QWidget* w, QPointF pos) {
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

inline bool near_colour(QRgb p, const QColor& c, int tol = 12) {
    return std::abs(qRed(p) - c.red()) <= tol && std::abs(qGreen(p) - c.green()) <= tol &&
           std::abs(qBlue(p) - c.blue()) <= tol;
}

}  // namespace widgets_test

#define MORVANE_WIDGETS_TEST_MAIN                                                                    \
    int main(int argc, char** argv) {                                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        fixtures::fake_home();                                                                       \
        fixtures::offscreen_screen(1920, 1080); /* the main window's common screen */                \
        QApplication app(argc, argv);                                                                \
        app.setStyleSheet(morvane::look::QSS() + morvane::look::_combo_arrow_qss());                 \
        ::testing::InitGoogleTest(&argc, argv);                                                      \
        return RUN_ALL_TESTS();                                                                      \
    }

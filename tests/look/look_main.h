#pragma once
// A GUI application for the look tests, with HOME pointed at a temporary
// folder so that nothing touches the real home folder.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#define MORVANE_LOOK_TEST_MAIN                                         \
    int main(int argc, char** argv) {                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QTemporaryDir home;                                            \
        qputenv("HOME", home.path().toUtf8());                         \
        QGuiApplication app(argc, argv);                               \
        ::testing::InitGoogleTest(&argc, argv);                        \
        return RUN_ALL_TESTS();                                        \
    }

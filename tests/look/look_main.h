#pragma once
// A GUI application for the look tests, with HOME pointed at a temporary
// folder so that nothing touches the real home folder.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "fixtures/fixtures.h"

#define MORVANE_LOOK_TEST_MAIN                                                                       \
    int main(int argc, char** argv) {                                                                \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
        fixtures::fake_home();                                                                       \
        QGuiApplication app(argc, argv);                                                             \
        ::testing::InitGoogleTest(&argc, argv);                                                      \
        return RUN_ALL_TESTS();                                                                      \
    }

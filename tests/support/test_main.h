#pragma once

// QTEST_MAIN for the program's tests: a QApplication on the offscreen platform, Qt's settings
// redirected to a test folder, and the offscreen plugin's per-window warning filtered out.

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

void install_test_message_filter();

#define TARVOLIN_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                       \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        install_test_message_filter();                                                             \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

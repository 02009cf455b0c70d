#pragma once

// QTEST_MAIN for the program's tests: a QApplication on the offscreen platform and Qt's settings
// redirected to a test folder.

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

// Drops the offscreen plugin's "does not support propagateSizeHints()" warning, printed once per
// window shown. QTest replaces the message handler when the test run starts, so call this from
// the test class's initTestCase(), not before.
void install_test_message_filter();

// Gives this test process settings of its own, in a temporary folder removed at exit.
void isolate_test_settings();

#define TARVOLIN_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) \
            qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QStandardPaths::setTestModeEnabled(true); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        isolate_test_settings(); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

// Test main for programs that need a Qt application object and an event loop.
#include <gtest/gtest.h>

#include <QtGlobal>
#if TARNWICK_TEST_APP == 3
#include <QApplication>
using TestApplication = QApplication;
#elif TARNWICK_TEST_APP == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

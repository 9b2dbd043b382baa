#include <QApplication>
#include <QByteArray>

#include "platform/look.h"

#include <gtest/gtest.h>

// Every test executable runs with a real QApplication on the offscreen
// platform unless the caller chose another one.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::applyClassicLook();
    return RUN_ALL_TESTS();
}

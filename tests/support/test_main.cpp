#include <QApplication>
#include <QByteArray>

#include "platform/window/look.h"

#include <gtest/gtest.h>

// Every test executable runs with a real QApplication on the offscreen
// platform, and with a drive table of C: alone until a test maps its own
// tree, unless the caller chose otherwise; so a test run by hand meets the
// same environment as under ctest.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SCOUTLY_DRIVES"))
        qputenv("SCOUTLY_DRIVES", "c=/");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::applyClassicLook();
    return RUN_ALL_TESTS();
}

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include "platform/window/look.h"

#include <gtest/gtest.h>

// Every test executable runs with a real QApplication on the offscreen
// platform, and with a drive table of C: alone until a test maps its own
// tree, unless the caller chose otherwise; so a test run by hand meets the
// same environment as under ctest. The letters a default drive table gives
// volumes are remembered in a configuration directory of the run's own,
// never the user's.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("SCOUTLY_DRIVES"))
        qputenv("SCOUTLY_DRIVES", "c=/");
    // (A test that made a desktop of its own before main, in a temporary
    // directory, keeps it.)
    const QTemporaryDir configuration;
    if (!qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::tempPath() + u'/'))
        qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::applyClassicLook();
    return RUN_ALL_TESTS();
}

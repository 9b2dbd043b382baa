// Changing the drive in Drive1: Dir1 follows, or "Drive not ready." and the
// way back.

#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "support/window_test.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

class DriveChange : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tree.dirs({"c/docs", "d/data/deep"});
        platform::DriveTable::instance().setDrives(
            {{'a', tree.host("no-disk")}, {'c', tree.host("c")}, {'d', tree.host("d")}});
    }

    // The window starts on the first drive, which here has no disk; the
    // user goes to C first.
    static void startOnC(Scoutly& w)
    {
        w.Drive1.setDrive(QStringLiteral("c:"));
        w.Dir1.setPath(QStringLiteral("C:\\docs"));
    }

    static int indexOf(Scoutly& w, char letter)
    {
        return w.Drive1.comboBox()->findData(QChar::fromLatin1(letter));
    }
};

TEST_F(DriveChange, DirectoryListFollowsTheDriveToItsCurrentDirectory)
{
    Scoutly w;
    startOnC(w);
    boxes.clear();
    w.Drive1.comboBox()->setCurrentIndex(indexOf(w, 'd'));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("D:\\"));
    w.Dir1.setPath(QStringLiteral("D:\\data\\deep"));

    // Back on C, Dir1 shows the directory last opened there.
    w.Drive1.comboBox()->setCurrentIndex(indexOf(w, 'c'));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\docs"));
    w.Drive1.comboBox()->setCurrentIndex(indexOf(w, 'd'));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("D:\\data\\deep"));
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(DriveChange, DriveNotReadySaysSoAndGoesBack)
{
    Scoutly w;
    startOnC(w);
    boxes.clear();
    w.Drive1.comboBox()->setCurrentIndex(indexOf(w, 'a'));

    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Drive not ready."));
    EXPECT_EQ(boxes.calls()[0].type, 0);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Scoutly V2.0"));
    EXPECT_EQ(w.Drive1.drive(), QStringLiteral("c:"));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\docs"));
}

}  // namespace

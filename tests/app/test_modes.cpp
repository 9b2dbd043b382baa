// The two mode choices and exactly what each switch changes.

#include "app/scoutly.h"
#include "support/window_test.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class Modes : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tree.files({"one.txt", "two.txt", "sub/three.txt"});
    }

    // Fills List1 as a name search does, so the switches have something
    // to empty.
    static void findAll(Scoutly& w)
    {
        w.FindBut.click();
        ASSERT_GT(w.List1.listCount(), 0);
    }
};

TEST_F(Modes, FilesTextFilesSwitchesLabelsBoxesAndLists)
{
    Scoutly w;
    w.MatchCaseCB.setValue(true);
    findAll(w);
    w.FileInfo3DPan.setCaption(QStringLiteral("  File info:     Size: 1"));

    w.TextOpt.setValue(true);
    EXPECT_EQ(w.SpecLbl.caption(), QStringLiteral("Text :"));
    EXPECT_EQ(w.FoundLbl.caption(), QStringLiteral("Found text :"));
    EXPECT_TRUE(w.MatchCaseCB.visible());
    EXPECT_TRUE(w.MatchCaseCB.value()) << "the tick is kept";
    EXPECT_EQ(w.SpecTB.text(), QString());
    EXPECT_TRUE(w.TextTB.visible());
    EXPECT_EQ(w.TextTB.text(), QString());
    EXPECT_EQ(w.List1.listCount(), 0);
    EXPECT_FALSE(w.List1.visible());
    EXPECT_FALSE(w.SearchingTB.visible());
    EXPECT_FALSE(w.SearchingLbl.visible());
    EXPECT_EQ(w.SearchingTB.text(), QString());
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_TRUE(w.DeleteBut.enabled()) << "Delete keeps its state";
    EXPECT_EQ(w.FileInfo3DPan.caption(), QStringLiteral("  File info:     Size: 1"));

    w.TextTB.setText(QStringLiteral("old hit"));
    w.FilesOpt.setValue(true);
    EXPECT_EQ(w.SpecLbl.caption(), QStringLiteral("File Name :"));
    EXPECT_EQ(w.FoundLbl.caption(), QStringLiteral("Found files :"));
    EXPECT_FALSE(w.MatchCaseCB.visible());
    EXPECT_TRUE(w.MatchCaseCB.value());
    EXPECT_EQ(w.SpecTB.text(), QStringLiteral("*.*"));
    EXPECT_FALSE(w.TextTB.visible());
    EXPECT_EQ(w.TextTB.text(), QString());
    EXPECT_TRUE(w.List1.visible());
    EXPECT_EQ(w.FileInfo3DPan.caption(), QStringLiteral("  File info:     Size: 1"));
}

TEST_F(Modes, SwitchToNameModeKeepsSearchingText)
{
    Scoutly w;
    findAll(w);
    w.SearchingTB.setText(QStringLiteral("C:\\sub"));
    w.TextOpt.setValue(true);
    EXPECT_EQ(w.SearchingTB.text(), QString()) << "text mode empties it";
    w.SearchingTB.setText(QStringLiteral("C:\\sub\\three.txt"));
    w.FilesOpt.setValue(true);
    EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\sub\\three.txt")) << "name mode only hides it";
    EXPECT_FALSE(w.LaunchBut.enabled());
}

TEST_F(Modes, ClickingTheOptionThatIsOnDoesNothing)
{
    Scoutly w;
    findAll(w);
    w.SpecTB.setText(QStringLiteral("*.TXT"));
    QTest::mouseClick(w.FilesOpt.widget(), Qt::LeftButton);
    EXPECT_TRUE(w.FilesOpt.value());
    EXPECT_GT(w.List1.listCount(), 0);
    EXPECT_EQ(w.SpecTB.text(), QStringLiteral("*.TXT"));
    EXPECT_TRUE(w.LaunchBut.enabled());
}

TEST_F(Modes, UserClicksOnTheOptionsSwitchModes)
{
    Scoutly w;
    QTest::mouseClick(w.TextOpt.widget(), Qt::LeftButton);
    EXPECT_TRUE(w.TextOpt.value());
    EXPECT_FALSE(w.FilesOpt.value());
    EXPECT_EQ(w.SpecLbl.caption(), QStringLiteral("Text :"));
    QTest::mouseClick(w.DriveOpt.widget(), Qt::LeftButton);
    EXPECT_TRUE(w.List2.visible());
    EXPECT_TRUE(w.TextOpt.value()) << "the two choices are independent";
}

TEST_F(Modes, DrivesPathDrivesKeepsSelectionAndDirectory)
{
    tree.dirs({"sub"});
    Scoutly w;
    w.Dir1.setPath(QStringLiteral("C:\\sub"));
    w.List2.setSelected(0, true);

    w.DriveOpt.setValue(true);
    EXPECT_FALSE(w.Drive1.visible());
    EXPECT_FALSE(w.Dir1.visible());
    EXPECT_TRUE(w.List2.visible());
    w.PathOpt.setValue(true);
    EXPECT_TRUE(w.Drive1.visible());
    EXPECT_TRUE(w.Dir1.visible());
    EXPECT_FALSE(w.List2.visible());
    w.DriveOpt.setValue(true);
    EXPECT_TRUE(w.List2.selected(0));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\sub"));
    EXPECT_TRUE(w.FilesOpt.value());
}

}  // namespace

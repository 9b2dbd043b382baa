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

// What a mode shows: the captions, what SpecTB holds, and which of the
// check box and the two result displays are up.
struct ModeView {
    QString specLabel;
    QString foundLabel;
    QString spec;
    bool matchCaseShown;
    bool textShown;
    bool listShown;

    bool operator==(const ModeView&) const = default;
};

void PrintTo(const ModeView& v, std::ostream* out)
{
    *out << '{' << v.specLabel.toStdString() << " | " << v.foundLabel.toStdString() << " | \""
         << v.spec.toStdString() << "\" | match case " << v.matchCaseShown << ", text " << v.textShown
         << ", list " << v.listShown << '}';
}

ModeView viewOf(const Scoutly& w)
{
    return {w.SpecLbl.caption(),     w.FoundLbl.caption(), w.SpecTB.text(),
            w.MatchCaseCB.visible(), w.TextTB.visible(),   w.List1.visible()};
}

TEST_F(Modes, EachSwitchShowsItsModeAndEmptiesTheResults)
{
    const struct {
        const char* name;
        bool toText;
        ModeView view;
    } switches[] = {
        {"files to text", true, {"Text :", "Found text :", "", true, true, false}},
        {"text to files", false, {"File Name :", "Found files :", "*.*", false, false, true}},
    };
    Scoutly w;
    w.MatchCaseCB.setValue(true);
    findAll(w);
    const QString info = QStringLiteral("  File info:     Size: 1");
    w.FileInfo3DPan.setCaption(info);
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        // Results on show, as a search before left them.
        w.List1.addItem(QStringLiteral("-->C:\\one.txt"));
        w.TextTB.setText(QStringLiteral("old hit"));
        w.SearchingTB.setVisible(true);
        w.SearchingLbl.setVisible(true);
        w.LaunchBut.setEnabled(true);

        (s.toText ? w.TextOpt : w.FilesOpt).setValue(true);
        EXPECT_EQ(viewOf(w), s.view);
        EXPECT_EQ(w.List1.listCount(), 0);
        EXPECT_EQ(w.TextTB.text(), QString());
        EXPECT_FALSE(w.SearchingTB.visible());
        EXPECT_FALSE(w.SearchingLbl.visible());
        EXPECT_FALSE(w.LaunchBut.enabled());
        EXPECT_TRUE(w.DeleteBut.enabled()) << "Delete keeps its state";
        EXPECT_TRUE(w.MatchCaseCB.value()) << "the tick is kept";
        EXPECT_EQ(w.FileInfo3DPan.caption(), info);
    }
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
    const struct {
        const char* name;
        platform::SSOption& option;
        bool pathShown;  // Drive1 and Dir1, or else List2
    } switches[] = {
        {"to drives", w.DriveOpt, false},
        {"to path", w.PathOpt, true},
        {"to drives again", w.DriveOpt, false},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.name);
        s.option.setValue(true);
        EXPECT_EQ(w.Drive1.visible(), s.pathShown);
        EXPECT_EQ(w.Dir1.visible(), s.pathShown);
        EXPECT_EQ(w.List2.visible(), !s.pathShown);
        EXPECT_TRUE(w.List2.selected(0));
        EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\sub"));
        EXPECT_TRUE(w.FilesOpt.value()) << "the two choices are independent";
    }
}

}  // namespace

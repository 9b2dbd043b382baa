// The two mode choices and exactly what each switch changes.

#include "app/scoutly.h"
#include "support/window_test.h"

#include <QTest>

#include <functional>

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

// Everything a mode switch could change, a line each, so that a difference
// names itself.
QStringList stateOf(const Scoutly& w)
{
    const auto yes = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    QStringList state{
        "FilesOpt on " + yes(w.FilesOpt.value()),
        "TextOpt on " + yes(w.TextOpt.value()),
        "PathOpt on " + yes(w.PathOpt.value()),
        "DriveOpt on " + yes(w.DriveOpt.value()),
        "SpecLbl " + w.SpecLbl.caption(),
        "FoundLbl " + w.FoundLbl.caption(),
        "SpecTB " + w.SpecTB.text(),
        "MatchCaseCB shown " + yes(w.MatchCaseCB.visible()) + ", ticked " + yes(w.MatchCaseCB.value()),
        "TextTB shown " + yes(w.TextTB.visible()) + ": " + w.TextTB.text(),
        "hit " + w.FoundTextPath,
        "SearchingLbl shown " + yes(w.SearchingLbl.visible()),
        "SearchingTB shown " + yes(w.SearchingTB.visible()) + ": " + w.SearchingTB.text(),
        "FileInfo3DPan " + w.FileInfo3DPan.caption(),
        "LaunchBut enabled " + yes(w.LaunchBut.enabled()),
        "DeleteBut enabled " + yes(w.DeleteBut.enabled()),
        "Drive1 shown " + yes(w.Drive1.visible()),
        "Dir1 shown " + yes(w.Dir1.visible()) + ": " + w.Dir1.path(),
        "List2 shown " + yes(w.List2.visible()),
        "List1 shown " + yes(w.List1.visible()),
    };
    for (int i = 0; i < w.List2.listCount(); ++i)
        state << QStringLiteral("List2 %1 selected %2").arg(w.List2.list(i), yes(w.List2.selected(i)));
    for (int i = 0; i < w.List1.listCount(); ++i)
        state << QStringLiteral("List1 %1 selected %2").arg(w.List1.list(i), yes(w.List1.selected(i)));
    return state;
}

// A click on the option that is on already, with results on show that a
// switch would empty: nothing of the window changes.
TEST_F(Modes, ClickingTheOptionThatIsOnDoesNothing)
{
    tree.file("one.txt", "a needle in one");
    tree.file("sub/three.txt", "a needle in three");
    // Stops at the first hit, so that it stays on show.
    const platform::ScopedMsgBoxResponder stopAtAHit([](const platform::MsgBoxCall& call) {
        return call.type == 36 ? platform::MsgBoxAnswer::No : platform::MsgBoxAnswer::OK;
    });
    struct Case {
        const char* name;
        platform::SSOption Scoutly::*option;
        std::function<void(Scoutly&)> prepare;
    };
    const auto nameSearch = [](Scoutly& w) {
        w.SpecTB.setText(QStringLiteral("*.TXT"));
        w.FindBut.click();
        ASSERT_GE(w.List1.listCount(), 2);
        w.List1.setSelected(1, true);
    };
    const Case cases[] = {
        {"Files, after a name search", &Scoutly::FilesOpt, nameSearch},
        {"Text, at a text hit", &Scoutly::TextOpt,
         [](Scoutly& w) {
             w.TextOpt.setValue(true);
             w.SpecTB.setText(QStringLiteral("needle"));
             w.FindBut.click();
             ASSERT_FALSE(w.TextTB.text().isEmpty());
         }},
        {"Path, after a name search", &Scoutly::PathOpt, nameSearch},
        {"Drives, after a name search of the drive", &Scoutly::DriveOpt,
         [&](Scoutly& w) {
             w.DriveOpt.setValue(true);
             w.List2.setSelected(0, true);
             nameSearch(w);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scoutly w;
        c.prepare(w);
        if (testing::Test::HasFatalFailure())
            return;
        platform::SSOption& option = w.*c.option;
        ASSERT_TRUE(option.value());
        const QStringList before = stateOf(w);
        QTest::mouseClick(option.widget(), Qt::LeftButton);
        EXPECT_EQ(stateOf(w), before);
    }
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

// A search by file-name pattern: what List1 holds and in which order, path
// and drive mode, Stop, errors, and the lock and release of the window.

#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/screen.h"
#include "search/search.h"
#include "support/window_test.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class NameSearch : public WindowTest {
protected:
    // Runs a name search of the pattern from the directory of Dir1.
    QStringList find(Scoutly& w, const QString& pattern)
    {
        w.SpecTB.setText(pattern);
        w.FindBut.click();
        return listEntries(w.List1);
    }
};

TEST_F(NameSearch, EntriesComeDepthFirstWithEachDirectoryBeforeItsChildren)
{
    tree.files({"b.txt", "A.TXT", "notes.md", "sub/c.txt", "sub/deeper/d.TXT", "sub/e.txt", "Zeta/f.txt",
                "alpha/g.txt"});
    tree.dirs({"empty/below"});
    tree.files({"empty/below/h.txt"});
    Scoutly w;
    EXPECT_EQ(find(w, QStringLiteral("*.TXT")),
              (QStringList{"-->C:\\A.TXT", "-->C:\\b.txt", "-->C:\\alpha\\g.txt",
                           "-->C:\\empty\\below\\h.txt", "-->C:\\sub\\c.txt", "-->C:\\sub\\e.txt",
                           "-->C:\\sub\\deeper\\d.TXT", "-->C:\\Zeta\\f.txt"}));
    // The root gets no second back-slash.
    for (const QString& entry : listEntries(w.List1))
        EXPECT_FALSE(entry.contains(QStringLiteral("\\\\"))) << entry.toStdString();
}

TEST_F(NameSearch, StarDotStarMatchesEveryOrdinaryFileAndNothingHidden)
{
    tree.files({"README", "a.b.c", "x.txt", ".hidden", ".secret/inside.txt", "sub/Makefile"});
    tree.dirs({"linked-to/deep"});
    tree.files({"linked-to/deep/target.txt"});
    tree.symlink(tree.host("linked-to"), "sub/link-to-dir");
    tree.symlink(tree.host("x.txt"), "link-to-file");
    Scoutly w;
    EXPECT_EQ(find(w, QStringLiteral("*.*")),
              (QStringList{"-->C:\\a.b.c", "-->C:\\link-to-file", "-->C:\\README", "-->C:\\x.txt",
                           "-->C:\\linked-to\\deep\\target.txt", "-->C:\\sub\\Makefile"}))
        << "hidden files and directories are skipped; the link to a directory is not entered";
}

TEST_F(NameSearch, PatternEndingsFollowTheDosRules)
{
    tree.files({"README", "READ.ME", "notes.txt", "notes.TXT2"});
    struct Case {
        const char* pattern;
        QStringList names;
    };
    const Case cases[] = {
        {"*.", {"README"}},
        {"READ*.*", {"READ.ME", "README"}},
        {"*.TXT", {"notes.txt"}},
        {"?????.*", {"notes.txt", "notes.TXT2"}},
        {"\\", {}},
        {"sub\\*.*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Scoutly w;
        QStringList names;
        for (const QString& entry : find(w, QString::fromLatin1(c.pattern)))
            names << entry.mid(6);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(NameSearch, TheSameDirectoryIsSearchedTwiceInARow)
{
    tree.files({"sub/one.txt"});
    Scoutly w;
    w.Dir1.setPath(QStringLiteral("C:\\sub"));
    EXPECT_EQ(find(w, QStringLiteral("*.*")), QStringList{"-->C:\\sub\\one.txt"});
    EXPECT_EQ(w.Dir2.path(), QStringLiteral("C:\\sub"));
    EXPECT_EQ(find(w, QStringLiteral("*.*")), QStringList{"-->C:\\sub\\one.txt"});
}

TEST_F(NameSearch, ReleaseSelectsTheFirstEntryAndEnablesTheFileButtons)
{
    tree.files({"a.txt", "b.txt"});
    Scoutly w;
    find(w, QStringLiteral("*.*"));
    EXPECT_TRUE(w.List1.selected(0));
    EXPECT_FALSE(w.List1.selected(1));
    EXPECT_TRUE(w.LaunchBut.enabled());
    EXPECT_TRUE(w.DeleteBut.enabled());
    EXPECT_TRUE(w.FileInfo3DPan.caption().startsWith(QStringLiteral("  File info:     Size: 0")));
    EXPECT_FALSE(w.SearchingTB.visible());
    EXPECT_FALSE(w.SearchingLbl.visible());

    // A run that finds nothing leaves both buttons disabled.
    find(w, QStringLiteral("*.non"));
    EXPECT_EQ(w.List1.listCount(), 0);
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_FALSE(w.DeleteBut.enabled());
    EXPECT_FALSE(w.SearchingTB.visible());
}

// The states a run shows at a yield, and the states after it.
struct WindowState {
    bool find, spec, list2, close, stop, launch, del, searchingShown, options, hourglass;

    bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& s, std::ostream* out)
{
    *out << "{find " << s.find << ", spec " << s.spec << ", list2 " << s.list2 << ", close " << s.close
         << ", stop " << s.stop << ", launch " << s.launch << ", delete " << s.del << ", searching shown "
         << s.searchingShown << ", options " << s.options << ", hourglass " << s.hourglass << '}';
}

WindowState stateOf(Scoutly& w)
{
    return {w.FindBut.enabled(),
            w.SpecTB.enabled(),
            w.List2.enabled(),
            w.CloseBut.enabled(),
            w.StopBut.enabled(),
            w.LaunchBut.enabled(),
            w.DeleteBut.enabled(),
            w.SearchingTB.visible() && w.SearchingLbl.visible(),
            w.FilesOpt.enabled() && w.TextOpt.enabled() && w.PathOpt.enabled() && w.DriveOpt.enabled(),
            platform::mousePointer() == platform::MousePointer::Hourglass};
}

TEST_F(NameSearch, TheRunLocksTheWindowAndReleasesIt)
{
    tree.files({"a.txt", "b.txt"});
    Scoutly w;
    find(w, QStringLiteral("*.*"));  // Launch and Delete enabled now
    WindowState during{};
    bool stopFlagCleared = false;
    atNextYield([&] {
        during = stateOf(w);
        stopFlagCleared = !w.StopRequested;
    });
    w.StopRequested = true;
    find(w, QStringLiteral("*.*"));

    // Only Stop can be used while the run goes on; afterwards all but Stop.
    // In the order of WindowState: find, spec, list2, close, stop, launch,
    // delete, searching shown, options, hourglass.
    const WindowState locked{false, false, false, false, true, false, false, true, false, true};
    const WindowState released{true, true, true, true, false, true, true, false, true, false};
    EXPECT_EQ(during, locked);
    EXPECT_TRUE(stopFlagCleared);
    EXPECT_EQ(stateOf(w), released);
}

TEST_F(NameSearch, StopEndsTheWalkAfterTheFileInHand)
{
    for (int i = 0; i < 50; ++i)
        tree.file(QStringLiteral("many/f%1.txt").arg(i, 2, 10, QLatin1Char('0')).toStdString(), "");
    tree.files({"many/sub/never.txt", "zzz/never.txt"});
    Scoutly w;
    // The yields: before the subdirectory, then one after each file.
    const AtYield afterTheThirdFile(4, [&] { w.StopBut.click(); });
    find(w, QStringLiteral("*.*"));
    EXPECT_EQ(listEntries(w.List1),
              (QStringList{"-->C:\\many\\f00.txt", "-->C:\\many\\f01.txt", "-->C:\\many\\f02.txt"}));
    EXPECT_TRUE(w.StopRequested);
    EXPECT_FALSE(w.StopBut.enabled());
    EXPECT_TRUE(w.LaunchBut.enabled()) << "entries found so far stay and can be used";
}

class DriveModeSearch : public NameSearch {
protected:
    void SetUp() override
    {
        NameSearch::SetUp();
        tree.files({"c/on-c.txt", "c/sub/deep-c.txt", "d/on-d.txt"});
    }
};

TEST_F(DriveModeSearch, SelectedDrivesAreSearchedFromTheirRootsInListOrder)
{
    platform::DriveTable::instance().setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    Scoutly w;
    w.DriveOpt.setValue(true);
    w.List2.setSelected(1, true);
    w.List2.setSelected(0, true);
    EXPECT_EQ(find(w, QStringLiteral("*.TXT")),
              (QStringList{"-->C:\\on-c.txt", "-->C:\\sub\\deep-c.txt", "-->D:\\on-d.txt"}));
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(DriveModeSearch, NoDriveSelectedIsSaidWhileLocked)
{
    platform::DriveTable::instance().setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    Scoutly w;
    w.DriveOpt.setValue(true);
    bool lockedWhileShown = false;
    platform::ScopedMsgBoxResponder answer([&](const platform::MsgBoxCall&) {
        lockedWhileShown = !w.FindBut.enabled() && w.StopBut.enabled();
        return 1;
    });
    const int beeps = platform::beepCount();
    find(w, QStringLiteral("*.*"));
    ASSERT_EQ(answer.calls().size(), 1u);
    EXPECT_EQ(answer.calls()[0].text, QStringLiteral("No drive selected."));
    EXPECT_EQ(answer.calls()[0].title, QStringLiteral("Drive Error"));
    EXPECT_EQ(answer.calls()[0].type, 16);
    EXPECT_EQ(platform::beepCount() - beeps, 1);
    EXPECT_TRUE(lockedWhileShown);
    EXPECT_TRUE(w.FindBut.enabled());
    EXPECT_EQ(w.List1.listCount(), 0);
}

TEST_F(DriveModeSearch, ADriveNotReadyEndsTheRunBeforeTheNextDrive)
{
    platform::DriveTable::instance().setDrives({{'a', tree.host("no-disk")}, {'c', tree.host("c")}});
    Scoutly w;
    w.DriveOpt.setValue(true);
    w.List2.setSelected(0, true);
    w.List2.setSelected(1, true);
    find(w, QStringLiteral("*.*"));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Disk not ready. Check drive."));
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("File Error"));
    EXPECT_EQ(boxes.calls()[0].type, 17);
    EXPECT_EQ(w.List1.listCount(), 0) << "C was not searched";
    EXPECT_TRUE(w.FindBut.enabled());
    EXPECT_TRUE(w.CloseBut.enabled());
    EXPECT_FALSE(w.StopBut.enabled());
    EXPECT_EQ(platform::mousePointer(), platform::MousePointer::Default);
}

TEST_F(DriveModeSearch, StopEndsTheDriveLoop)
{
    platform::DriveTable::instance().setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    Scoutly w;
    w.DriveOpt.setValue(true);
    w.List2.setSelected(0, true);
    w.List2.setSelected(1, true);
    atNextYield([&] { w.StopBut.click(); });
    find(w, QStringLiteral("*.*"));
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\on-c.txt"});
}

// A live disk changes under a search: a directory listed a moment ago that
// is gone when the walk comes to it is simply not there any more.
TEST_F(NameSearch, ADirectoryThatVanishesIsLeftOutAndTheRunGoesOn)
{
    tree.files({"a/one.txt", "b/two.txt", "c/three.txt"});
    // Without workers, which could hold b open before it goes.
    const ScopedThreads oneThread(1);
    Scoutly w;
    // Once the root is listed, before the walk enters a, b disappears.
    atNextYield([&] { std::filesystem::remove_all(tree.host("b")); });
    find(w, QStringLiteral("*.*"));
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'|').toStdString();
    EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\a\\one.txt", "-->C:\\c\\three.txt"}));
    EXPECT_TRUE(w.FindBut.enabled());
    EXPECT_TRUE(w.LaunchBut.enabled());
}

TEST_F(NameSearch, AClosedWindowWaitsForTheRunToReturn)
{
    tree.files({"a.txt", "b.txt", "c.txt"});
    Scoutly w;
    w.show();
    bool stillShownAfterClose = false;
    atNextYield([&] {
        w.close();
        stillShownAfterClose = w.isVisible();
    });
    find(w, QStringLiteral("*.*"));
    EXPECT_TRUE(stillShownAfterClose) << "no window goes away under the running handler";
    EXPECT_TRUE(w.StopRequested);
    EXPECT_EQ(w.List1.listCount(), 1);
    EXPECT_TRUE(w.isVisible()) << "the close happens from the event loop after the run";
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

}  // namespace

// The one-line file information and the click on a found file.

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/drive/sys_calls.h"
#include "support/window_test.h"

#include <QListView>
#include <QTest>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class FileInfo : public WindowTest {};

TEST_F(FileInfo, LineIsBuiltFromSizeDateAndTime)
{
    struct Case {
        const char* name;
        size_t size;
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", 0, 2026, 1, 2, 13, 2, 3,
         "  File info:     Size: 0     Date: 1/2/2026     Time: 1:02:03 PM"},
        {"512 bytes", 512, 1999, 12, 31, 0, 5, 9,
         "  File info:     Size: 512     Date: 12/31/1999     Time: 12:05:09 AM"},
        {"a million", 1000000, 2000, 7, 4, 12, 0, 0,
         "  File info:     Size: 1000000     Date: 7/4/2000     Time: 12:00:00 PM"},
        {"morning", 7, 2010, 10, 10, 11, 59, 59,
         "  File info:     Size: 7     Date: 10/10/2010     Time: 11:59:59 AM"},
    };
    Scoutly w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file(c.name, std::string(c.size, 'x'));
        tree.setModified(c.name, c.year, c.month, c.day, c.hour, c.minute, c.second);
        ShowFileInfo(w, QStringLiteral("C:\\") + QString::fromLatin1(c.name));
        EXPECT_EQ(w.FileInfo3DPan.caption(), QString::fromLatin1(c.expected));
    }
}

TEST_F(FileInfo, ClickingAnEntryShowsItsFileAndKeyboardMovesToo)
{
    tree.file("a.txt", "1");
    tree.file("b.txt", "22");
    Scoutly w;
    w.show();
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 2);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 1 "))) << "the first found file";

    QListView* view = w.List1.view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 2 ")));

    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 1 ")));

    // Ctrl+click deselects an entry, yet it is the current one: its file shows.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_FALSE(w.List1.selected(1));
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 2 ")));
}

TEST_F(FileInfo, AVanishedFileKeepsThePanelAndSaysSo)
{
    tree.file("a.txt", "1");
    tree.file("gone.txt", "22");
    Scoutly w;
    w.FindBut.click();
    const QString shown = w.FileInfo3DPan.caption();
    std::filesystem::remove(tree.host("gone.txt"));
    boxes.clear();
    w.List1.setSelected(1, true);
    EXPECT_EQ(w.FileInfo3DPan.caption(), shown);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("File not found.\nC:\\gone.txt"));
    EXPECT_EQ(boxes.calls()[0].type, 0);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Scoutly V2.0"));
}

TEST_F(FileInfo, NeitherANewRunNorAModeSwitchClearsThePanel)
{
    tree.file("a.txt", "1");
    Scoutly w;
    w.FindBut.click();
    const QString shown = w.FileInfo3DPan.caption();
    ASSERT_FALSE(shown.isEmpty());
    w.SpecTB.setText(QStringLiteral("*.none"));
    w.FindBut.click();
    EXPECT_EQ(w.FileInfo3DPan.caption(), shown);
    w.TextOpt.setValue(true);
    w.FilesOpt.setValue(true);
    EXPECT_EQ(w.FileInfo3DPan.caption(), shown);
}

}  // namespace

// The line comes from one look at the file: its path is resolved from the
// drive's root once, however deep it lies, and the size and the date are
// those of the same file.
TEST_F(FileInfo, TheLineComesFromOneResolutionOfThePath)
{
    tree.file("a/b/c/d/e/deep.txt", "twelve bytes");
    Scoutly w;
    platform::sys::resetCounts();
    ShowFileInfo(w, QStringLiteral("C:\\a\\b\\c\\d\\e\\deep.txt"));
    EXPECT_TRUE(w.FileInfo3DPan.caption().startsWith(QStringLiteral("  File info:     Size: 12     Date: ")));
    EXPECT_EQ(platform::sys::callCount(platform::sys::Call::Stat), 1);
}

// What a screen reader finds of the window through Qt's accessibility
// interfaces, which the AT-SPI bridge hands on: a name for every control,
// the found files read as their paths, the file information as a status bar
// that announces each new line. tests/desktop checks the same through the
// real AT-SPI tree.

#include "app/scoutly.h"
#include "support/window_test.h"

#include <QAccessible>
#include <QAccessibleInterface>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

QAccessibleInterface* accessibleOf(const platform::Control& control)
{
    return QAccessible::queryAccessibleInterface(control.widget());
}

QString nameOf(const platform::Control& control)
{
    QAccessibleInterface* item = accessibleOf(control);
    return item ? item->text(QAccessible::Name) : QStringLiteral("<none>");
}

// The names a screen reader reads for the entries of a list.
QStringList entryNames(const platform::Control& list)
{
    QStringList names;
    QAccessibleInterface* view = accessibleOf(list);
    for (int i = 0; view && i < view->childCount(); ++i)
        names << view->child(i)->text(QAccessible::Name);
    return names;
}

using Accessibility = WindowTest;

TEST_F(Accessibility, EveryControlHasARoleAndANameThatSayWhatItIs)
{
    tree.files({"a.txt"});
    Scoutly w;
    const struct {
        const platform::Control& control;
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {w.Panel3D, QAccessible::Pane, ""},
        {w.FoundLbl, QAccessible::StaticText, "Found files :"},
        {w.SearchingLbl, QAccessible::StaticText, "Searching:"},
        {w.SearchingTB, QAccessible::EditableText, "Searching"},
        {w.Dir2, QAccessible::List, "Directories searched"},
        {w.List1, QAccessible::List, "Found files"},
        {w.TextTB, QAccessible::EditableText, "Found text"},
        {w.FileInfo3DPan, QAccessible::StatusBar, "File information"},
        {w.FindBut, QAccessible::Button, "Find"},
        {w.StopBut, QAccessible::Button, "Stop"},
        {w.CloseBut, QAccessible::Button, "Close"},
        {w.LaunchBut, QAccessible::Button, "Launch"},
        {w.DeleteBut, QAccessible::Button, "Delete"},
        {w.Frame3D1, QAccessible::Grouping, "Search for"},
        {w.FilesOpt, QAccessible::RadioButton, "Files"},
        {w.TextOpt, QAccessible::RadioButton, "Text"},
        {w.MatchCaseCB, QAccessible::CheckBox, "Match Case"},
        {w.SpecLbl, QAccessible::StaticText, "File Name :"},
        {w.SpecTB, QAccessible::EditableText, "File name"},
        {w.Frame3D2, QAccessible::Grouping, "Search by"},
        {w.PathOpt, QAccessible::RadioButton, "Path"},
        {w.DriveOpt, QAccessible::RadioButton, "Drives"},
        {w.Drive1, QAccessible::ComboBox, "Drive"},
        {w.Dir1, QAccessible::List, "Directories"},
        {w.List2, QAccessible::List, "Drives"},
        {w.Command1, QAccessible::Button, "About..."},
    };
    std::vector<const platform::Control*> named;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.control.name().toStdString());
        QAccessibleInterface* item = accessibleOf(e.control);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), e.role);
        EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(e.name));
        named.push_back(&e.control);
    }
    // The table above knows every control of the window.
    for (const platform::Control* control : w.controls())
        EXPECT_NE(std::find(named.begin(), named.end(), control), named.end())
            << control->name().toStdString();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Scoutly V2.0"));
}

TEST_F(Accessibility, TheFoundFilesAreReadAsTheirPathsAndTheDrivesAsTheirLetters)
{
    tree.dirs({"docs"});
    tree.files({"a.txt", "docs/b.txt"});
    tree.mapAsDrive('c');
    Scoutly w;
    w.FindBut.click();
    ASSERT_EQ(listEntries(w.List1), (QStringList{"-->C:\\a.txt", "-->C:\\docs\\b.txt"}));
    EXPECT_EQ(entryNames(w.List1), (QStringList{"C:\\a.txt", "C:\\docs\\b.txt"}));
    EXPECT_EQ(entryNames(w.List2), QStringList{"C:"});
}

// An entry is shown to a screen reader only while its list is, focused only
// while its list has the focus and it is the current one, and stays the
// same object, naming the same file, while entries before it go.
TEST_F(Accessibility, AnEntryIsShownAndFocusedOnlyAsTheUserSeesIt)
{
    tree.files({"a.txt", "b.txt", "c.txt"});
    Scoutly w;
    w.show();
    w.activateWindow();
    w.FindBut.click();
    ASSERT_EQ(listEntries(w.List1), (QStringList{"-->C:\\a.txt", "-->C:\\b.txt", "-->C:\\c.txt"}));
    const auto state = [](QAccessibleInterface* entry) {
        const QAccessible::State s = entry->state();
        return QStringLiteral("%1%2").arg(s.invisible ? "hidden" : "shown", s.focused ? " focused" : "");
    };

    QAccessibleInterface* drives = accessibleOf(w.List2);
    ASSERT_EQ(drives->childCount(), 1);
    EXPECT_EQ(state(drives->child(0)), QStringLiteral("hidden")) << "the drive list is hidden in path mode";
    w.DriveOpt.setValue(true);
    EXPECT_EQ(state(drives->child(0)), QStringLiteral("shown"));
    w.List2.widget()->setFocus();
    EXPECT_EQ(state(drives->child(0)), QStringLiteral("shown focused"));
    w.PathOpt.setValue(true);
    EXPECT_EQ(state(drives->child(0)), QStringLiteral("hidden"));

    QAccessibleInterface* found = accessibleOf(w.List1);
    QAccessibleInterface* c = found->child(2);
    EXPECT_EQ(state(found->child(0)), QStringLiteral("shown")) << "current, but the list has no focus";
    w.List1.widget()->setFocus();
    EXPECT_EQ(state(found->child(0)), QStringLiteral("shown focused"));
    w.List1.removeItem(0);
    w.List1.removeItem(0);
    ASSERT_EQ(found->childCount(), 1);
    EXPECT_EQ(found->child(0), c) << "the same entry, now the first";
    EXPECT_EQ(found->indexOfChild(c), 0);
    EXPECT_EQ(c->text(QAccessible::Name), QStringLiteral("C:\\c.txt"));
}

TEST_F(Accessibility, ThePatternBoxIsNamedAfterItsLabelInEachMode)
{
    Scoutly w;
    w.TextOpt.setValue(true);
    EXPECT_EQ(nameOf(w.SpecTB), QStringLiteral("Text"));
    w.FilesOpt.setValue(true);
    EXPECT_EQ(nameOf(w.SpecTB), QStringLiteral("File name"));
}

TEST_F(Accessibility, TheFileInformationIsReadAsTheLineItShows)
{
    tree.file("a.txt", "1");
    tree.file("b.txt", "22");  // two bytes
    Scoutly w;
    w.FindBut.click();
    ASSERT_TRUE(w.FileInfo3DPan.caption().startsWith(QStringLiteral("  File info:     Size: 1     ")));
    EXPECT_EQ(nameOf(w.FileInfo3DPan), w.FileInfo3DPan.caption());
    w.List1.setSelected(1, true);
    ASSERT_TRUE(w.FileInfo3DPan.caption().startsWith(QStringLiteral("  File info:     Size: 2     ")));
    EXPECT_EQ(nameOf(w.FileInfo3DPan), w.FileInfo3DPan.caption());
    EXPECT_EQ(accessibleOf(w.FileInfo3DPan)->text(QAccessible::Description),
              QStringLiteral("File information"));
}

TEST_F(Accessibility, TheDriveListIsReadByItsNameWithTheCurrentDriveAsItsValue)
{
    Scoutly w;
    QAccessibleInterface* drive = accessibleOf(w.Drive1);
    const QString current = QStringLiteral("c: [%1]").arg(QString::fromStdString(tree.root()));
    EXPECT_EQ(drive->text(QAccessible::Value), current);
    ASSERT_EQ(drive->childCount(), 1);
    QAccessibleInterface* list = drive->child(0);
    ASSERT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), current);
}

}  // namespace

// Host names as the controls show them: every character that a line of
// text would apply or hide (a bidirectional control, a line break, a
// character of no width) is written out, so that a name can never look like
// another; what the controls hold, and the program acts on, is the name
// itself.

#include "platform/drive/dos_drives.h"
#include "platform/window/dir_list_box.h"
#include "platform/window/drive_list_box.h"
#include "platform/window/form.h"
#include "platform/window/list_box.h"
#include "platform/window/text_box.h"
#include "platform/window/visible_text.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using platform::visibleText;

QString withChar(const char* before, char32_t c, const char* after)
{
    return QString::fromUtf8(before) + QString::fromUcs4(&c, 1) + QString::fromUtf8(after);
}

TEST(VisibleText, WritesOutEveryCharacterALineWouldApplyOrHideAndNothingElse)
{
    // The forms a user reads, written here by hand for each kind of
    // character.
    const struct {
        const char* what;
        QString text;
        QString shown;
    } cases[] = {
        {"plain ASCII", QStringLiteral("C:\\docs\\a.txt"), QStringLiteral("C:\\docs\\a.txt")},
        {"letters beyond ASCII", QStringLiteral("caf\u00e9 \u65e5\u672c.txt"),
         QStringLiteral("caf\u00e9 \u65e5\u672c.txt")},
        {"a character beyond U+FFFF that is seen", withChar("a", 0x1F600, ".txt"),
         withChar("a", 0x1F600, ".txt")},
        {"a right-to-left override", withChar("c", 0x202E, "txt.exe"), QStringLiteral("c\\u202Etxt.exe")},
        {"the other embeddings and overrides", QStringLiteral("\u202a\u202b\u202c\u202d"),
         QStringLiteral("\\u202A\\u202B\\u202C\\u202D")},
        {"the isolates", QStringLiteral("\u2066\u2067\u2068\u2069"),
         QStringLiteral("\\u2066\\u2067\\u2068\\u2069")},
        {"the marks", QStringLiteral("a\u200eb\u200fc\u061cd"), QStringLiteral("a\\u200Eb\\u200Fc\\u061Cd")},
        {"line and paragraph separators", QStringLiteral("one\u2028two\u2029three"),
         QStringLiteral("one\\u2028two\\u2029three")},
        {"characters of no width", QStringLiteral("zero\u200bwidth\ufeff\u00ad"),
         QStringLiteral("zero\\u200Bwidth\\uFEFF\\u00AD")},
        {"a format character beyond U+FFFF (a tag)", withChar("tag", 0xE0041, ""),
         QStringLiteral("tag\\U000E0041")},
        {"C0 controls", QStringLiteral("two\nlines\r\t\x1b[0m"),
         QStringLiteral("two\\u000Alines\\u000D\\u0009\\u001B[0m")},
        {"DEL and C1 controls", QStringLiteral("a\x7f\u0085\u009b"),
         QStringLiteral("a\\u007F\\u0085\\u009B")},
        {"bytes that are not UTF-8", QStringLiteral("caf") + QChar(0xDCE9) + QChar(0xDCFF),
         QStringLiteral("caf\\xE9\\xFF")},
        {"half of a surrogate pair", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
         QStringLiteral("a\\uD800b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(visibleText(c.text), c.shown);
    }
}

class VisibleNames : public testing::Test {
protected:
    VisibleNames() : form(QStringLiteral("Test"), platform::BorderStyle::FixedSingle, 7080, 5385) {}

    platform::Form form;
};

TEST_F(VisibleNames, AListShowsReadsAndTellsAnEntryAsItLooksAndKeepsTheEntry)
{
    platform::ListBox list(form, QStringLiteral("List1"), platform::ListBox::Selection::Extended,
                           {150, 2295, 1500, 1785}, 0);
    list.setSpokenText([](const QString& entry) { return entry.mid(3); });
    const QString entry =
        QStringLiteral("-->C:\\docs\\c\u202etxt.exe and a name far too long to fit the list");
    list.addItem(entry);
    form.show();

    const QModelIndex row = list.view()->model()->index(0, 0);
    const QString shown =
        QStringLiteral("-->C:\\docs\\c\\u202Etxt.exe and a name far too long to fit the list");
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), shown);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), shown.mid(3));
    EXPECT_EQ(list.list(0), entry);
}

TEST_F(VisibleNames, ABoxThatShowsNamesShowsThemAsTheyLookAndKeepsThem)
{
    platform::TextBox names(form, QStringLiteral("SearchingTB"), platform::TextBox::Kind::Borderless,
                            {1425, 2025, 5190, 240}, 0);
    names.setShowsNames(true);
    platform::TextBox other(form, QStringLiteral("SpecTB"), platform::TextBox::Kind::SingleLine,
                            {150, 1200, 2490, 285}, 1);
    form.show();
    const QString path = QStringLiteral("C:\\two\nlines\u2028and c\u202etxt.exe");
    names.setText(path);
    other.setText(path);

    auto* line = qobject_cast<QLineEdit*>(names.widget());
    ASSERT_NE(line, nullptr);
    const QString shown = QStringLiteral("C:\\two\\u000Alines\\u2028and c\\u202Etxt.exe");
    EXPECT_EQ(line->text(), shown);
    line->setFocus();
    EXPECT_EQ(line->text(), shown) << "with the focus too";
    EXPECT_EQ(names.text(), path);
    // A box for what the user types shows it as typed.
    EXPECT_EQ(qobject_cast<QLineEdit*>(other.widget())->text(), path);
}

TEST_F(VisibleNames, DirectoriesAndDrivesShowTheirNamesAsTheyLookAndOpenTheDirectoryItself)
{
    TempTree tree;
    tree.dirs({"f\xe2\x80\xaeold/in", "plain/d\xe2\x80\xaerive"});
    ScopedDriveVariable drives(
        (QStringLiteral("c=%1;d=%1/plain/d\u202erive").arg(QString::fromStdString(tree.root()))).toUtf8());

    platform::DirListBox dirs(form, QStringLiteral("Dir1"), {1725, 150, 1965, 1605}, 0);
    platform::DriveListBox drive(form, QStringLiteral("Drive1"), {75, 1050, 1590, 315}, 1);
    form.show();
    dirs.setPath(QStringLiteral("C:\\"));

    QStringList shown;
    for (int i = 0; i < dirs.listWidget()->count(); ++i)
        shown << dirs.listWidget()->item(i)->text();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("c:\\"), QStringLiteral("f\\u202Eold"), QStringLiteral("plain")}));
    dirs.openRow(1);
    EXPECT_EQ(dirs.path(), QStringLiteral("C:\\f\u202eold"));
    EXPECT_EQ(dirs.listWidget()->item(1)->text(), QStringLiteral("f\\u202Eold"));

    auto* combo = qobject_cast<QComboBox*>(drive.widget());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1),
              QStringLiteral("d: [%1/plain/d\\u202Erive]").arg(QString::fromStdString(tree.root())));
}

}  // namespace

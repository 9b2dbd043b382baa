// The controls of the layer: what the program reads and changes, and what a
// user's click or key does to them.

#include "platform/window/command_button.h"
#include "platform/window/dir_list_box.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/drive_list_box.h"
#include "platform/drive/file_error.h"
#include "platform/window/form.h"
#include "platform/window/label.h"
#include "platform/window/list_box.h"
#include "platform/window/ss_frame.h"
#include "platform/window/ss_panel.h"
#include "platform/window/text_box.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QImage>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace platform;

class Controls : public ::testing::Test {
protected:
    void SetUp() override { tree.mapAsDrive('c'); }
    TempTree tree;
    Form form{QStringLiteral("TestForm"), BorderStyle::FixedSingle, 6000, 4000};
};

QStringList entries(const ListBox& list)
{
    QStringList out;
    for (int i = 0; i < list.listCount(); ++i)
        out << list.list(i);
    return out;
}

// A path of some 20,000 characters from start on: a folder deep in a chain.
QString deepChainPath(QString path)
{
    while (path.size() < 20000)
        path += QStringLiteral("\\d");
    return path;
}

TEST_F(Controls, ListBoxRemovingAnEntryMovesTheRestUpWithTheirSelection)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 2000}, 0);
    for (const char* item : {"one", "two", "three", "four"})
        list.addItem(QString::fromLatin1(item));
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.removeItem(1);
    EXPECT_EQ(entries(list), (QStringList{"one", "three", "four"}));
    EXPECT_FALSE(list.selected(0));
    EXPECT_FALSE(list.selected(1));
    EXPECT_TRUE(list.selected(2));
    list.clear();
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(list.listIndex(), -1);
}

TEST_F(Controls, ListBoxClicksAndSelectionModes)
{
    ListBox simple(form, QStringLiteral("Simple"), ListBox::Selection::Simple, {0, 0, 3000, 2000}, 0);
    ListBox extended(form, QStringLiteral("Extended"), ListBox::Selection::Extended, {3000, 0, 3000, 2000},
                     1);
    for (ListBox* list : {&simple, &extended}) {
        for (const char* item : {"a", "b", "c"})
            list->addItem(QString::fromLatin1(item));
    }
    form.show();
    QSignalSpy clicks(&extended, &ListBox::clicked);
    auto click = [](ListBox& list, int row, Qt::KeyboardModifiers modifiers = {}) {
        QListView* view = list.view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(view->model()->index(row, 0)).center());
    };
    // Simple: each click toggles one entry.
    click(simple, 0);
    click(simple, 2);
    EXPECT_TRUE(simple.selected(0));
    EXPECT_TRUE(simple.selected(2));
    click(simple, 0);
    EXPECT_FALSE(simple.selected(0));
    // Extended: a click selects one entry, Shift extends.
    click(extended, 0);
    click(extended, 2, Qt::ShiftModifier);
    EXPECT_TRUE(extended.selected(0) && extended.selected(1) && extended.selected(2));
    click(extended, 1);
    EXPECT_FALSE(extended.selected(0));
    EXPECT_TRUE(extended.selected(1));
    EXPECT_EQ(extended.listIndex(), 1);
    EXPECT_EQ(clicks.count(), 3);
    // Selecting from the program counts as a click too.
    extended.setSelected(2, true);
    EXPECT_EQ(clicks.count(), 4);
    EXPECT_EQ(extended.listIndex(), 2);
    // Making an entry current leaves the selection alone.
    extended.setListIndex(0);
    EXPECT_FALSE(extended.selected(0));
    EXPECT_EQ(extended.listIndex(), 0);
}

// A mouse event on a list's entry, sent as the window system delivers it.
void sendMouse(ListBox& list, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int row)
{
    QListView* view = list.view();
    const QPointF at = view->visualRect(view->model()->index(row, 0)).center();
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
}

QPoint centreOf(ListBox& list, int row)
{
    return list.view()->visualRect(list.view()->model()->index(row, 0)).center();
}

TEST_F(Controls, ListBoxAnswersTheLeftButtonOnly)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 2000}, 0);
    for (const char* item : {"a", "b", "c"})
        list.addItem(QString::fromLatin1(item));
    form.show();
    list.setSelected(0, true);
    QSignalSpy clicks(&list, &ListBox::clicked);
    QSignalSpy doubleClicks(&list, &ListBox::doubleClicked);
    QWidget* viewport = list.view()->viewport();

    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
        // A click, a double-click and a drag, all on other entries.
        QTest::mouseClick(viewport, button, {}, centreOf(list, 2));
        QTest::mouseDClick(viewport, button, {}, centreOf(list, 1));
        sendMouse(list, QEvent::MouseButtonPress, button, button, 1);
        sendMouse(list, QEvent::MouseMove, Qt::NoButton, button, 2);
        sendMouse(list, QEvent::MouseButtonRelease, button, Qt::NoButton, 2);

        EXPECT_TRUE(list.selected(0));
        EXPECT_FALSE(list.selected(1));
        EXPECT_FALSE(list.selected(2));
        EXPECT_EQ(list.listIndex(), 0);
        EXPECT_EQ(clicks.count(), 0);
        EXPECT_EQ(doubleClicks.count(), 0);
    }

    // The left button still selects and opens.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centreOf(list, 1));
    EXPECT_FALSE(list.selected(0));
    EXPECT_TRUE(list.selected(1));
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_GT(clicks.count(), 0);
    EXPECT_EQ(doubleClicks.count(), 1);
}

TEST_F(Controls, ListBoxReportsTheEntryADragEndsOnWhenTheButtonIsReleased)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 2000}, 0);
    for (const char* item : {"a", "b", "c", "d"})
        list.addItem(QString::fromLatin1(item));
    form.show();
    QList<int> currentAtClick;
    QObject::connect(&list, &ListBox::clicked, &list, [&] { currentAtClick << list.listIndex(); });

    sendMouse(list, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0);
    sendMouse(list, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 1);
    sendMouse(list, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 2);
    EXPECT_EQ(currentAtClick, QList<int>{0}) << "nothing while the button is held";
    sendMouse(list, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 2);

    EXPECT_TRUE(list.selected(0) && list.selected(1) && list.selected(2));
    EXPECT_FALSE(list.selected(3));
    EXPECT_EQ(list.listIndex(), 2);
    EXPECT_EQ(currentAtClick, (QList<int>{0, 2}));

    // A plain click is reported once, at the press.
    currentAtClick.clear();
    sendMouse(list, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 3);
    sendMouse(list, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 3);
    EXPECT_EQ(currentAtClick, QList<int>{3});
}

TEST_F(Controls, ListBoxHasSelectionWhileAnyEntryIsSelected)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 2000}, 0);
    EXPECT_FALSE(list.hasSelection());
    for (const char* item : {"a", "b", "c"})
        list.addItem(QString::fromLatin1(item));
    list.setListIndex(1);
    EXPECT_FALSE(list.hasSelection()) << "a current entry is not a selected one";
    list.setSelected(2, true);
    list.setSelected(0, true);
    EXPECT_TRUE(list.hasSelection());
    list.setSelected(2, false);
    EXPECT_TRUE(list.hasSelection());
    list.removeItem(0);
    EXPECT_FALSE(list.hasSelection()) << "the selected entry is gone";
    list.setSelected(1, true);
    list.clear();
    EXPECT_FALSE(list.hasSelection());
}

TEST_F(Controls, ListBoxShowsAnEntryThatDoesNotFitAsItsTooltip)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 1000}, 0);
    const QString shortEntry = QStringLiteral("-->C:\\a.txt");
    QString longEntry = QStringLiteral("-->C:");
    while (list.view()->fontMetrics().horizontalAdvance(longEntry) < 2 * list.view()->width())
        longEntry += QStringLiteral("\\deeper");
    longEntry += QStringLiteral("\\end.txt");
    list.addItem(shortEntry);
    list.addItem(longEntry);
    form.show();

    // What the view shows when the pointer rests on an entry. No tooltip is
    // up before: a hidden one fades out and still reads as visible.
    auto tooltipAt = [&](int row) {
        QListView* view = list.view();
        const QPoint at = view->visualRect(view->model()->index(row, 0)).topLeft() + QPoint(5, 2);
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(0), QString()) << "an entry that fits has none";
    EXPECT_EQ(tooltipAt(1), longEntry) << "the whole text";
    QToolTip::hideText();
    const QAbstractItemModel* model = list.view()->model();
    EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model->index(1, 0).data(Qt::ToolTipRole).toString(), longEntry);

    // Nothing else about the list changes: the text is not cut short with an
    // ellipsis, and there is still no horizontal scroll bar.
    EXPECT_EQ(list.view()->textElideMode(), Qt::ElideNone);
    EXPECT_EQ(list.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(Controls, ListBoxLaysOutOnlyTheStartOfAVeryLongEntryAndKeepsTheWhole)
{
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 1000}, 0);
    // A file at the end of a chain of folders as deep as the file system
    // allows: laid out whole, each row would hold the window up at every paint.
    const QString deep = deepChainPath(QStringLiteral("-->C:")) + QStringLiteral("\\END.TXT");
    list.addItem(QStringLiteral("-->C:\\a.txt"));
    list.addItem(deep);
    form.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(list.list(1), deep) << "the program reads the whole entry";
    const QAbstractItemModel* model = list.view()->model();
    const QString shown = model->index(1, 0).data(Qt::DisplayRole).toString();
    EXPECT_LT(shown.size(), deep.size());
    EXPECT_TRUE(deep.startsWith(shown));
    EXPECT_GT(list.view()->fontMetrics().horizontalAdvance(shown), 4 * list.view()->width())
        << "the start shown fills the row";
    EXPECT_EQ(model->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("-->C:\\a.txt"));
    EXPECT_EQ(model->index(1, 0).data(Qt::ToolTipRole).toString(), deep)
        << "the whole, on a pointer resting on it";
}

TEST_F(Controls, ListBoxDriveListingNamesEveryDriveInLetterOrder)
{
    DriveTable::instance().setDrives({{'d', tree.host("")}, {'a', "/nowhere"}, {'c', "/"}});
    ListBox list(form, QStringLiteral("Drives"), ListBox::Selection::Simple, {0, 0, 700, 1400}, 0);
    list.addDrives();
    EXPECT_EQ(entries(list), (QStringList{"[-a-]", "[-c-]", "[-d-]"}));
}

TEST_F(Controls, TextBoxKeepsWhatTheUserTypes)
{
    TextBox box(form, QStringLiteral("Box"), TextBox::Kind::SingleLine, {0, 0, 2000, 285}, 0);
    box.setText(QStringLiteral("*.*"));
    EXPECT_EQ(static_cast<QLineEdit*>(box.widget())->text(), QStringLiteral("*.*"));
    QSignalSpy changed(&box, &TextBox::changed);
    static_cast<QLineEdit*>(box.widget())->selectAll();
    QTest::keyClicks(box.widget(), QStringLiteral("a?.TXT"));
    EXPECT_EQ(box.text(), QStringLiteral("a?.TXT"));
    EXPECT_GT(changed.count(), 0);
    changed.clear();
    box.setText(QStringLiteral("from the program"));
    EXPECT_EQ(changed.count(), 0) << "only the user's edits are reported";
}

TEST_F(Controls, ASingleLineBoxShowsTheStartOfAVeryLongTextAndTakesItWholeWithTheFocus)
{
    // The path of a folder deep in a chain: laid out whole at every change it
    // would hold the window up for as long as a frame takes many times over.
    const QString deep = deepChainPath(QStringLiteral("C:"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x81");  // two UTF-16 units
    for (const TextBox::Kind kind : {TextBox::Kind::Borderless, TextBox::Kind::SingleLine}) {
        // Either way round, a cut after a fixed count of units falls between
        // the halves of a character in one of them.
        for (const QString& start : {QStringLiteral("a"), QStringLiteral("ab")}) {
            SCOPED_TRACE(kind == TextBox::Kind::Borderless ? "borderless" : "single line");
            SCOPED_TRACE(start.toStdString());
            Form owner(QStringLiteral("Owner"), BorderStyle::FixedSingle, 6000, 4000);
            TextBox box(owner, QStringLiteral("Box"), kind, {0, 0, 4000, 285}, 0);
            CommandButton other(owner, QStringLiteral("Other"), QStringLiteral("&Other"), {0, 2000, 850, 390},
                                1);
            owner.show();
            owner.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
            auto* line = static_cast<QLineEdit*>(box.widget());

            for (const QString& text : {deep, start + emoji.repeated(10000)}) {
                other.setFocus();
                box.setText(text);
                EXPECT_EQ(box.text(), text) << "the program reads what it set";
                const QString shown = line->text();
                EXPECT_LT(shown.size(), text.size());
                EXPECT_TRUE(text.startsWith(shown));
                EXPECT_FALSE(shown.back().isHighSurrogate()) << "never half a character";
                EXPECT_GT(line->fontMetrics().horizontalAdvance(shown), 4 * line->width())
                    << "the start shown fills the box";
                EXPECT_EQ(line->cursorPosition(), 0);

                box.setFocus();
                EXPECT_EQ(line->text(), text) << "with the focus the whole text, to be gone through";
                EXPECT_EQ(line->cursorPosition(), 0);
                line->home(false);
                line->end(true);
                EXPECT_EQ(line->selectedText(), text) << "and copied";
            }
            // A short text is the box's as it stands, with the focus or not.
            other.setFocus();
            box.setText(QStringLiteral("C:\\TEMP"));
            EXPECT_EQ(line->text(), QStringLiteral("C:\\TEMP"));
        }
    }
}

TEST_F(Controls, LockedTextBoxCanBeReadAndCopiedButNotTypedIn)
{
    for (const TextBox::Kind kind : {TextBox::Kind::MultiLine, TextBox::Kind::SingleLine}) {
        SCOPED_TRACE(kind == TextBox::Kind::MultiLine ? "multi-line" : "single line");
        Form owner(QStringLiteral("Owner"), BorderStyle::FixedSingle, 6000, 4000);
        TextBox box(owner, QStringLiteral("Box"), kind, {0, 0, 4000, 1600}, 0);
        CommandButton find(owner, QStringLiteral("FindBut"), QStringLiteral("&Find"), {0, 2000, 850, 390}, 1);
        owner.setDefaultButton(&find);
        QSignalSpy clicks(&find, &CommandButton::clicked);
        box.setLocked(true);
        EXPECT_TRUE(box.locked());
        const QString found = QStringLiteral("the text around the hit");
        box.setText(found);
        owner.show();
        box.setFocus();
        QSignalSpy changed(&box, &TextBox::changed);

        QTest::keyClicks(box.widget(), QStringLiteral("typed"));
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(box.widget(), key);
        EXPECT_EQ(box.text(), found);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(clicks.count(), 2) << "Return and Enter click the default button";
        EXPECT_TRUE(box.canTakeFocus()) << "it can still be reached to select and copy";

        // The text can be selected from the keyboard for copying.
        if (auto* multi = qobject_cast<QPlainTextEdit*>(box.widget())) {
            multi->moveCursor(QTextCursor::Start);
            QTest::keyClick(multi, Qt::Key_End, Qt::ShiftModifier);
            EXPECT_EQ(multi->textCursor().selectedText(), found);
            EXPECT_EQ(multi->toPlainText(), found);
        } else {
            auto* line = static_cast<QLineEdit*>(box.widget());
            line->home(false);
            QTest::keyClick(line, Qt::Key_End, Qt::ShiftModifier);
            EXPECT_EQ(line->selectedText(), found);
        }
    }
}

TEST_F(Controls, DirListBoxShowsTheTreeAndOpensOnDoubleClickOrEnter)
{
    tree.dirs({"home/ann/letters", "home/ann/photos", "home/bob", "home/.cache"});
    DirListBox dir(form, QStringLiteral("Dir"), {0, 0, 2000, 1600}, 0);
    dir.setPath(QStringLiteral("C:\\home\\ann"));
    form.show();
    QListWidget* list = dir.listWidget();
    QStringList captions;
    for (int i = 0; i < list->count(); ++i)
        captions << list->item(i)->text();
    EXPECT_EQ(captions, (QStringList{"c:\\", "home", "ann", "letters", "photos"}));
    EXPECT_EQ(list->currentRow(), 2) << "the current directory is highlighted";
    EXPECT_EQ(dir.listCount(), 2);
    EXPECT_EQ(dir.subdirectory(1), QStringLiteral("C:\\home\\ann\\photos"));

    int changes = 0;
    dir.onChange = [&] { ++changes; };
    // A single click only highlights.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    EXPECT_EQ(dir.path(), QStringLiteral("C:\\home\\ann"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    EXPECT_EQ(dir.path(), QStringLiteral("C:\\home\\ann\\photos"));
    EXPECT_EQ(changes, 1);
    // Enter on an open folder goes back up the tree.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dir.path(), QStringLiteral("C:\\home"));
    EXPECT_EQ(changes, 2);
    // The same path again raises nothing.
    dir.setPath(QStringLiteral("c:\\home\\"));
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, DirListBoxRefusesWhatIsNotADirectory)
{
    tree.file("file.txt", "");
    DriveTable::instance().setDrives({{'a', tree.host("no-disk")}, {'c', tree.root()}});
    DirListBox dir(form, QStringLiteral("Dir"), {0, 0, 2000, 1600}, 0);
    dir.setPath(QStringLiteral("C:\\"));
    struct Case {
        const char* path;
        int16_t number;
    };
    for (const Case& c :
         {Case{"C:\\missing", 76}, Case{"C:\\file.txt", 76}, Case{"A:\\", 71}, Case{"a:", 71}}) {
        SCOPED_TRACE(c.path);
        try {
            dir.setPath(QString::fromLatin1(c.path));
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.number(), c.number);
        }
        EXPECT_EQ(dir.path(), QStringLiteral("C:\\")) << "the path stays";
    }
}

TEST_F(Controls, DirListBoxDriveAloneMeansItsCurrentDirectory)
{
    tree.dirs({"c/deep/er", "d"});
    DriveTable::instance().setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    DirListBox shown(form, QStringLiteral("Dir"), {0, 0, 2000, 1600}, 0);
    shown.setTracksCurrentDirectory(true);
    shown.setPath(QStringLiteral("C:\\deep\\er"));
    shown.setPath(QStringLiteral("d:"));
    EXPECT_EQ(shown.path(), QStringLiteral("D:\\"));
    shown.setPath(QStringLiteral("c:"));
    EXPECT_EQ(shown.path(), QStringLiteral("C:\\deep\\er"));
}

TEST_F(Controls, DriveListBoxReportsEveryChangeOfDrive)
{
    DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/"}});
    DriveListBox drives(form, QStringLiteral("Drive"), {0, 0, 1600, 315}, 0);
    EXPECT_EQ(drives.comboBox()->itemText(0),
              QStringLiteral("c: [") + QString::fromStdString(tree.root()) + "]");
    EXPECT_EQ(drives.comboBox()->itemText(1), QStringLiteral("d: [/]"));
    QSignalSpy changed(&drives, &DriveListBox::changed);
    drives.setDrive(QStringLiteral("D:\\x"));
    EXPECT_EQ(drives.drive(), QStringLiteral("d:"));
    EXPECT_EQ(changed.count(), 1);
    drives.setDrive(QStringLiteral("d:"));
    drives.setDrive(QStringLiteral("q:"));
    EXPECT_EQ(changed.count(), 1) << "the same drive or an unknown letter changes nothing";
}

TEST_F(Controls, DriveListBoxHasAWhiteFieldAndAGreyArrowButton)
{
    DriveTable::instance().setDrives({{'c', "/"}});
    DriveListBox drives(form, QStringLiteral("Drive"), {0, 0, 1590, 315}, 0);
    form.show();
    QComboBox* combo = drives.comboBox();
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QRect arrow =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    const QImage image = combo->grab().toImage();
    // Right of the short caption "c: [/]", and inside the arrow button's
    // bevel, away from the arrow itself.
    const QPoint inField(field.right() - 2, field.center().y());
    const QPoint onButton(arrow.left() + 3, arrow.top() + 3);
    EXPECT_EQ(image.pixelColor(inField).name(), QStringLiteral("#ffffff")) << "white, as every list";
    EXPECT_EQ(image.pixelColor(onButton).name(), QStringLiteral("#c0c0c0")) << "the grey of a button";
}

// The grey of Windows 3.x comes from the application's palette alone: the
// form, its panels and frames and the labels on them all wear it.
TEST_F(Controls, FormsPanelsFramesAndLabelsAreGrey)
{
    SSPanel panel(form, QStringLiteral("Panel"), {0, 0, 3000, 1500}, 0);
    Label onPanel(panel, QStringLiteral("OnPanel"), QStringLiteral("x"), {150, 150, 2000, 300}, 1);
    SSFrame frame(form, QStringLiteral("Frame"), QStringLiteral("Frame"), {3000, 0, 3000, 1500}, 2);
    Label inFrame(frame, QStringLiteral("InFrame"), QStringLiteral("x"), {150, 450, 2000, 300}, 3);
    form.show();
    const QImage image = form.grab().toImage();
    // Points away from the bevels, the captions and the label texts.
    const struct {
        const char* what;
        QPoint at;
    } places[] = {
        {"the form", {form.width() - 5, form.height() - 5}},
        {"a panel", panel.widget()->mapTo(&form, QPoint(100, 80))},
        {"a frame", frame.widget()->mapTo(&form, QPoint(100, 80))},
        {"a label on a panel", onPanel.widget()->mapTo(&form, QPoint(100, 10))},
        {"a label in a frame", inFrame.widget()->mapTo(&form, QPoint(100, 10))},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        EXPECT_EQ(image.pixelColor(place.at).name().toStdString(), "#c0c0c0");
    }
}

TEST_F(Controls, CommandButtonClicksOnlyWhileEnabled)
{
    CommandButton button(form, QStringLiteral("Button"), QStringLiteral("&Go"), {0, 0, 850, 390}, 0);
    QSignalSpy clicked(&button, &CommandButton::clicked);
    button.click();
    button.setEnabled(false);
    button.click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button.enabled());
}

}  // namespace

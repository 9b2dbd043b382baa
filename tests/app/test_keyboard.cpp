// Focus, Enter, Esc and access keys of the main window.

#include "app/scoutly.h"
#include "support/window_test.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sends keys to a shown main window and checks where the focus goes, which button is clicked and
// what the boxes and lists hold afterwards. Each test calls showActive before its first key,
// because most keys go to QApplication::focusWidget(), which is null while no window is active. A
// click or key runs its search to the end before it returns, so the next line can check the
// outcome.
class Keyboard : public WindowTest {
protected:
    static void showActive(Scoutly& w)
    {
        w.show();
        w.activateWindow();
        // Activation arrives through the event loop, so it has to be waited for.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST_F(Keyboard, FocusStartsOnCloseSoEnterEndsTheProgram)
{
    Scoutly w;
    showActive(w);
    EXPECT_TRUE(w.CloseBut.hasFocus());
    // The focused button takes Enter, ahead of the form's default button, which is Find.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Keyboard, EnterInTheSpecBoxClicksFind)
{
    tree.files({"a.txt"});
    Scoutly w;
    showActive(w);
    w.SpecTB.setFocus();
    // A text box is no button, so Enter goes to the default button; the box still holds its
    // initial *.*, which matches a.txt.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\a.txt"});
    EXPECT_TRUE(w.FindBut.hasFocus()) << "the release gives the focus to Find";
}

TEST_F(Keyboard, EnterInTheFoundTextBoxClicksFindAndTypingChangesNothing)
{
    tree.file("notes.txt", "a line with the needle in it");
    Scoutly w;
    showActive(w);
    w.TextOpt.setValue(true);
    w.SpecTB.setText(QStringLiteral("needle"));
    w.FindBut.click();
    ASSERT_EQ(boxTexts(boxes), QStringList{"Find next occurrence?"});
    const QString hit = w.TextTB.text();
    ASSERT_FALSE(hit.isEmpty());

    w.TextTB.setFocus();
    ASSERT_TRUE(w.TextTB.hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(w.TextTB.text(), hit) << "TextTB shows what the search found";

    // Drops the box of the first search, so the check below counts only the one Enter brings up.
    boxes.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(boxTexts(boxes), QStringList{"Find next occurrence?"}) << "Enter ran the search again";
    EXPECT_EQ(w.TextTB.text(), hit);
    EXPECT_FALSE(w.TextTB.text().contains(u'\n'));
}

TEST_F(Keyboard, EscClicksStopOnlyWhileItIsEnabled)
{
    tree.files({"a.txt", "b.txt", "c.txt"});
    Scoutly w;
    showActive(w);
    w.SpecTB.setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.StopRequested) << "Stop is disabled while idle";

    // During a run, Esc at the first yield stops it after the file in hand.
    atNextYield([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    // The hook has to be in place before this click, which returns only when the run is over.
    // Three files match, but just the first is listed.
    w.FindBut.click();
    EXPECT_TRUE(w.StopRequested);
    EXPECT_EQ(w.List1.listCount(), 1);
}

TEST_F(Keyboard, FoundLabelAccessKeyFocusesTheSpecBox)
{
    Scoutly w;
    showActive(w);
    // A label cannot hold the focus; SpecTB is the first stop after FoundLbl in the tab order.
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(w.SpecTB.hasFocus());

    // After the first switch the caption has no access key any more.
    w.TextOpt.setValue(true);
    w.FilesOpt.setValue(true);
    // Parks the focus elsewhere, so that a key that does nothing shows as focus that stays put.
    w.CloseBut.setFocus();
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(w.CloseBut.hasFocus());
}

TEST_F(Keyboard, TheSpecBoxReachedByTheKeyboardHasItsTextSelectedSoTypingReplacesIt)
{
    struct Case {
        const char* name;
        std::function<void(Scoutly&)> reach;
    };
    const Case cases[] = {
        {"Tab from the list before it",
         [](Scoutly& w) {
             w.List1.setFocus();
             // One Tab is enough: the label and frame entries between List1 and SpecTB take no
             // focus.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }},
        {"the access key of the label above the list",
         [](Scoutly& w) { QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scoutly w;
        showActive(w);
        c.reach(w);
        ASSERT_TRUE(w.SpecTB.hasFocus());
        EXPECT_EQ(static_cast<QLineEdit*>(w.SpecTB.widget())->selectedText(), QStringLiteral("*.*"));
        // Were the old text not selected, these characters would be added to *.* instead of
        // replacing it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("*.TXT"));
        EXPECT_EQ(w.SpecTB.text(), QStringLiteral("*.TXT"));
    }
}

}  // namespace

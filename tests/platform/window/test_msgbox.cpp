// Message boxes: a real QMessageBox by type number, and the test responder.

#include "platform/window/msgbox.h"
#include "support/real_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// The answers as Windows numbers them, written out once here: the program
// compares answers with these numbers, so a box must give exactly them,
// whatever names the code gives them.
namespace answer {
constexpr int OK = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace answer

struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString title;
    QString text;
    bool defaultIsFirst = false;
};

// Shows a real box, looks at it from inside its loop and clicks a button.
int showAndClick(const QString& text, int type, const QString* title, int clickIndex, Seen& seen)
{
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        const QList<QAbstractButton*> buttons = box->buttons();
        for (QAbstractButton* button : buttons)
            seen.buttons << button->text();
        // The buttons in the order they were added.
        std::vector<QAbstractButton*> ordered;
        for (QMessageBox::StandardButton b :
             {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            if (QAbstractButton* button = box->button(b))
                ordered.push_back(button);
        }
        seen.defaultIsFirst =
            !ordered.empty() && static_cast<QAbstractButton*>(box->defaultButton()) == ordered.front();
        ordered.at(static_cast<size_t>(clickIndex))->click();
    });
    return title ? MsgBox(text, type, *title) : MsgBox(text, type);
}

TEST(RealMessageBox, ShowsTheTypeAsIconButtonsAndTitle)
{
    setApplicationTitle(QStringLiteral("Scoutly V2.0"));
    {
        Seen seen;
        const QString title = QStringLiteral("File Error");
        EXPECT_EQ(showAndClick(QStringLiteral("Disk full."), 17, &title, 1, seen), answer::Cancel);
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.title, title);
        EXPECT_EQ(seen.text, QStringLiteral("Disk full."));
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_TRUE(seen.defaultIsFirst) << "OK is the default";
    }
    {
        Seen seen;
        const QString empty;
        EXPECT_EQ(showAndClick(QStringLiteral("Find next occurrence?"), 36, &empty, 0, seen), answer::Yes);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.title, QString()) << "an empty title stays empty";
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_TRUE(seen.defaultIsFirst) << "Yes is the default";
    }
    {
        Seen seen;
        EXPECT_EQ(showAndClick(QStringLiteral("Drive not ready."), 0, nullptr, 0, seen), answer::OK);
        EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen.title, QStringLiteral("Scoutly V2.0")) << "no title given: the application's";
        EXPECT_EQ(seen.buttons.size(), 1);
    }
}

// Every way a real box can end, by a button or without one (Esc, the
// window's close button, a rejection by the program), and the Windows answer
// each gives. Without a button a box answers as Esc would, or Cancel where no
// button was chosen at all; never with its first button, which the user did
// not choose: a question ended that way is not a Yes.
TEST(RealMessageBox, AnswersWithTheWindowsNumbersAndAQuestionClosedIsNeverYes)
{
    enum class End { Click, Escape, Close, Reject };
    struct Case {
        const char* name;
        int type;
        End end;
        QMessageBox::StandardButton button;  // the one clicked
        int answer;
    };
    const Case cases[] = {
        {"OK", 0, End::Click, QMessageBox::Ok, answer::OK},
        {"OK box, Esc", 0, End::Escape, QMessageBox::NoButton, answer::OK},
        {"OK box closed", 16, End::Close, QMessageBox::NoButton, answer::OK},
        {"OK box rejected", 16, End::Reject, QMessageBox::NoButton, answer::OK},
        {"OK of OK and Cancel", 17, End::Click, QMessageBox::Ok, answer::OK},
        {"Cancel", 17, End::Click, QMessageBox::Cancel, answer::Cancel},
        {"OK and Cancel, Esc", 17, End::Escape, QMessageBox::NoButton, answer::Cancel},
        {"OK and Cancel closed", 1, End::Close, QMessageBox::NoButton, answer::Cancel},
        {"OK and Cancel rejected", 17, End::Reject, QMessageBox::NoButton, answer::Cancel},
        {"Yes", 36, End::Click, QMessageBox::Yes, answer::Yes},
        {"No", 36, End::Click, QMessageBox::No, answer::No},
        {"Yes and No, Esc", 36, End::Escape, QMessageBox::NoButton, answer::No},
        {"Yes and No closed", 4, End::Close, QMessageBox::NoButton, answer::No},
        // Rejected with no button chosen: Cancel, which no question takes for Yes.
        {"Yes and No rejected", 36, End::Reject, QMessageBox::NoButton, answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = true;
            switch (c.end) {
                case End::Click:
                    box->button(c.button)->click();
                    break;
                case End::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case End::Close:
                    box->close();
                    break;
                case End::Reject:
                    box->reject();
                    break;
            }
            // A box that did not end would hold the test for ever.
            if (box->isVisible()) {
                stayedOpen = true;
                box->done(0);
            }
        });
        const int given = MsgBox(QStringLiteral("Find next occurrence?"), c.type, QString());
        ASSERT_TRUE(shown);
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(given, c.answer);
    }
}

TEST(BoxPlace, CentredOnTheGivenScreenAndKeptOnIt)
{
    struct Case {
        const char* name;
        QRect screen;
        QSize frame;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"whole screen", {0, 0, 1024, 768}, {216, 106}, {404, 331}},
        {"second screen to the right", {1024, 0, 1280, 1024}, {200, 100}, {1564, 462}},
        {"below a panel", {0, 32, 800, 568}, {200, 100}, {300, 266}},
        {"wider than the screen", {100, 0, 640, 480}, {700, 100}, {100, 190}},
        {"larger than the screen", {0, 0, 640, 480}, {700, 600}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = centredOnScreen(c.frame, c.screen);
        EXPECT_EQ(placed.topLeft(), c.topLeft);
        EXPECT_EQ(placed.size(), c.frame);
    }
}

// The bold title-bar font's room for a title with the system menu and three
// buttons beside it, each at least as wide as the text is high.
int roomForTitle(const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 4 * metrics.height();
}

TEST(RealMessageBox, StandsInTheMiddleOfTheScreenWideEnoughForItsTitle)
{
    setApplicationTitle(QStringLiteral("Scoutly V2.0"));
    // The window that asks stands in a corner, so that the middle of the
    // screen is far from its middle.
    QWidget owner;
    owner.setGeometry(0, 0, 300, 200);
    owner.show();

    struct Case {
        const char* text;
        int type;
        const char* title;  // nullptr: the application's title
    };
    for (const Case& c : {Case{"No drive selected.", 16, "Drive Error"}, Case{"Drive not ready.", 0, nullptr},
                          Case{"Find next occurrence?", 36, ""}, Case{"Disk full.", 17, "File Error"}}) {
        const QString title = c.title ? QString::fromUtf8(c.title) : applicationTitle();
        SCOPED_TRACE(title.toStdString());
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        ShownBox shown;
        watchNextBox(shown);
        if (c.title)
            MsgBox(QString::fromUtf8(c.text), c.type, title);
        else
            MsgBox(QString::fromUtf8(c.text), c.type);
        ASSERT_FALSE(shown.frame.isEmpty()) << "the box was shown";
        EXPECT_EQ(shown.parent, &owner);
        EXPECT_NEAR(shown.frame.center().x(), shown.screen.center().x(), 1);
        EXPECT_NEAR(shown.frame.center().y(), shown.screen.center().y(), 1);
        EXPECT_GE(shown.frame.width(), roomForTitle(title)) << "the whole title fits its title bar";
    }
}

TEST(Responder, RecordsEveryBoxAndAnswersWithTheFirstButtonByDefault)
{
    ScopedMsgBoxResponder boxes;
    EXPECT_EQ(MsgBox(QStringLiteral("a"), 36, QString()), answer::Yes);
    EXPECT_EQ(MsgBox(QStringLiteral("b"), 17, QStringLiteral("t")), answer::OK);
    EXPECT_EQ(MsgBox(QStringLiteral("c")), answer::OK);
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_EQ(boxes.calls()[0].type, 36);
    EXPECT_EQ(boxes.calls()[1].title, QStringLiteral("t"));
    EXPECT_EQ(boxes.calls()[2].title, applicationTitle());
    {
        ScopedMsgBoxResponder inner([](const MsgBoxCall&) { return answer::No; });
        EXPECT_EQ(MsgBox(QStringLiteral("d"), 36, QString()), answer::No);
    }
    EXPECT_EQ(boxes.calls().size(), 3u) << "the inner responder took it";
}

}  // namespace

// The About box: centred, modal, closed by OK or Enter only.

#include "app/about_frm.h"
#include "app/scoutly.h"
#include "support/window_test.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class AboutBox : public WindowTest {};

// What the test saw of the box while it was open.
struct Seen {
    bool open = false;
    QRect frame;
    bool stillOpenAfterEscape = false;
    bool clickOnFindHeldBack = false;
};

// A click on the main window's Find button as the window system delivers
// it, so that a modal box in front can hold it back.
void clickFind(Scoutly& w)
{
    QWidget* find = w.FindBut.widget();
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, find->mapTo(&w, find->rect().center()));
}

// Opens the box from the main window and, from inside its modal loop, looks
// at it, clicks Find on the main window, presses Esc, then Enter.
Seen openAndClose(Scoutly& w)
{
    Seen seen;
    QTimer::singleShot(0, [&] {
        AboutFrm* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* about = qobject_cast<AboutFrm*>(window); about && about->isVisible())
                box = about;
        }
        if (!box)
            return;
        seen.open = true;
        seen.frame = box->frameGeometry();
        const QSignalSpy findClicked(&w.FindBut, &platform::CommandButton::clicked);
        clickFind(w);
        seen.clickOnFindHeldBack = findClicked.isEmpty();
        QTest::keyClick(box->Command1.widget(), Qt::Key_Escape);
        seen.stillOpenAfterEscape = box->isVisible();
        QTest::keyClick(box->Command1.widget(), Qt::Key_Return);
    });
    w.Command1.click();
    return seen;
}

TEST_F(AboutBox, OpensCentredAndModalAndOnlyEnterClosesIt)
{
    tree.files({"a.txt"});
    Scoutly w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint corner : {QPoint(0, 0), QPoint(screen.width() - w.width(), 0)}) {
        w.move(corner);
        const Seen seen = openAndClose(w);
        ASSERT_TRUE(seen.open);
        EXPECT_TRUE(seen.clickOnFindHeldBack) << "the box holds back clicks on the main window";
        EXPECT_TRUE(seen.stillOpenAfterEscape) << "Esc does not close it";
        EXPECT_NEAR(seen.frame.center().x(), screen.center().x(), 1);
        EXPECT_NEAR(seen.frame.center().y(), screen.center().y(), 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Enter closed it";
    }
    // Without the box the same click reaches Find, and a search runs.
    clickFind(w);
    EXPECT_EQ(w.List1.listCount(), 1);
}

TEST_F(AboutBox, MainWindowKeepsItsStateAcrossTheBox)
{
    tree.files({"a.txt"});
    Scoutly w;
    w.show();
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 1);
    const QString info = w.FileInfo3DPan.caption();
    openAndClose(w);
    EXPECT_EQ(w.List1.listCount(), 1);
    EXPECT_TRUE(w.List1.selected(0));
    EXPECT_EQ(w.FileInfo3DPan.caption(), info);
    EXPECT_TRUE(w.LaunchBut.enabled());
    EXPECT_TRUE(w.isVisible());
}

}  // namespace

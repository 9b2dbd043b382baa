// The found-files list under the mouse: what the information panel shows
// after a drag, and the buttons that must not change what Launch and Delete
// act on.

#include "app/scoutly.h"
#include "platform/shell.h"
#include "support/window_test.h"

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FoundList : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Sizes 1, 22 and 333 tell the three files apart on the panel.
        tree.file("a.txt", "1");
        tree.file("b.txt", std::string(22, 'b'));
        tree.file("c.txt", std::string(333, 'c'));
        platform::setShellObserver([this](const QString& file) { opened << file; });
    }
    void TearDown() override
    {
        platform::setShellObserver({});
        WindowTest::TearDown();
    }

    static QPoint centreOf(const Scoutly& w, int row)
    {
        QListView* view = w.List1.view();
        return view->visualRect(view->model()->index(row, 0)).center();
    }

    static void send(Scoutly& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, int row)
    {
        QWidget* viewport = w.List1.view()->viewport();
        const QPointF at = centreOf(w, row);
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    QStringList opened;
};

TEST_F(FoundList, AfterADragThePanelShowsTheEntryTheMouseWasReleasedOn)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 3);
    ASSERT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 1     ")));

    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 1);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 2);
    send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 2);

    EXPECT_EQ(w.List1.listIndex(), 2);
    EXPECT_TRUE(w.List1.selected(0) && w.List1.selected(1) && w.List1.selected(2));
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 333     ")))
        << w.FileInfo3DPan.caption().toStdString();
}

TEST_F(FoundList, RightAndMiddleButtonsChangeNothingAndLaunchNothing)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    ASSERT_TRUE(w.List1.selected(0));
    const QString panel = w.FileInfo3DPan.caption();
    QWidget* viewport = w.List1.view()->viewport();
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
        QTest::mouseClick(viewport, button, {}, centreOf(w, 2));
        QTest::mouseDClick(viewport, button, {}, centreOf(w, 1));
        EXPECT_EQ(w.List1.listIndex(), 0);
        EXPECT_TRUE(w.List1.selected(0));
        EXPECT_FALSE(w.List1.selected(1) || w.List1.selected(2));
        EXPECT_EQ(w.FileInfo3DPan.caption(), panel);
    }
    EXPECT_TRUE(opened.isEmpty()) << "nothing was launched";
    EXPECT_TRUE(boxes.calls().empty());

    // Delete still acts on the entry the left button chose.
    w.DeleteBut.click();
    EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\b.txt", "-->C:\\c.txt"}));
}

}  // namespace

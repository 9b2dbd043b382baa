// The found-files list under the mouse and the keyboard: what the
// information panel shows after a drag that selects, the buttons that must
// not change what Launch and Delete act on, and the found files dragged out
// to another program or copied.

#include "app/scoutly.h"
#include "platform/window/list_box.h"
#include "platform/window/file_transfer.h"
#include "platform/window/screen.h"
#include "platform/window/shell.h"
#include "support/window_test.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QListView>
#include <QMouseEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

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
        sendAt(w, type, button, held, centreOf(w, row));
    }
    static void sendAt(Scoutly& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                       QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* viewport = w.List1.view()->viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(viewport, &event);
    }

    QStringList opened;
};

class DropTarget;

// The offscreen platform has no drag and drop of its own: while one of these
// lives, each drag out of a list is carried to the target as the window
// system would carry it, which offers it, moves over it and drops it in its
// middle.
class DragsTo {
public:
    explicit DragsTo(QWidget& target);
    ~DragsTo() { platform::setDragRunner({}); }
    DragsTo(const DragsTo&) = delete;
    DragsTo& operator=(const DragsTo&) = delete;

    operator int() const { return m_count; }

private:
    int m_count = 0;
};

DragsTo::DragsTo(QWidget& target)
{
    platform::setDragRunner([this, &target](QDrag& drag, Qt::DropActions offered) {
        ++m_count;
        const QPointF middle = QRectF(target.rect()).center();
        QDragEnterEvent enter(middle.toPoint(), offered, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(middle.toPoint(), offered, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        if (!move.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(middle, offered, drag.mimeData(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return drop.dropAction();
    });
}

// Another program's window that takes drops, as an editor or a file manager
// does: it accepts what it is offered and keeps what was dropped.
class DropTarget : public QWidget {
public:
    DropTarget()
    {
        setAcceptDrops(true);
        setGeometry(700, 100, 200, 200);
        show();
    }

    QStringList formats;
    QList<QUrl> urls;
    QString text;
    Qt::DropActions offered;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        ++drops;
        formats = event->mimeData()->formats();
        urls = event->mimeData()->urls();
        text = event->mimeData()->text();
        offered = event->possibleActions();
        event->acceptProposedAction();
    }
};

TEST_F(FoundList, AfterADragThatSelectsThePanelShowsTheEntryTheMouseWasReleasedOn)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 3);
    ASSERT_TRUE(w.List1.selected(0));
    ASSERT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 1     ")));

    // A press on an entry that is not selected, and a move: it selects.
    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 2);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 333     ")));
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 1);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 0);
    send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0);

    EXPECT_EQ(w.List1.listIndex(), 0);
    EXPECT_TRUE(w.List1.selected(0) && w.List1.selected(1) && w.List1.selected(2));
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 1     ")))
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

TEST_F(FoundList, ADragThatStartsOnASelectedEntryCarriesTheSelectedFilesToAnotherProgram)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    w.List1.setSelected(2, true);
    ASSERT_TRUE(w.List1.selected(0) && !w.List1.selected(1) && w.List1.selected(2));
    const QString panel = w.FileInfo3DPan.caption();
    DropTarget target;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

    const DragsTo drags(target);
    // A move shorter than the drag distance starts nothing.
    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 2);
    sendAt(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton,
           centreOf(w, 2) + QPoint(QApplication::startDragDistance() / 2, 0));
    EXPECT_EQ(drags, 0);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 1);
    EXPECT_EQ(drags, 1);

    ASSERT_EQ(target.drops, 1);
    const QString root = QString::fromStdString(tree.root());
    EXPECT_EQ(target.urls, (QList<QUrl>{QUrl::fromLocalFile(root + QStringLiteral("/a.txt")),
                                        QUrl::fromLocalFile(root + QStringLiteral("/c.txt"))}));
    EXPECT_TRUE(target.formats.contains(QStringLiteral("text/uri-list")));
    EXPECT_EQ(target.text, root + QStringLiteral("/a.txt\n") + root + QStringLiteral("/c.txt"));
    EXPECT_EQ(target.offered, Qt::CopyAction | Qt::LinkAction) << "never moved away";

    // The list is as it was: the selection the drag carried, nothing
    // launched, nothing said.
    EXPECT_TRUE(w.List1.selected(0) && !w.List1.selected(1) && w.List1.selected(2));
    EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\a.txt", "-->C:\\b.txt", "-->C:\\c.txt"}));
    EXPECT_EQ(w.FileInfo3DPan.caption(), panel);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(FoundList, APressThatIsNotOnASelectedEntryOrHasShiftOrCtrlAndAMoveSelectRatherThanDrag)
{
    DropTarget target;
    const struct {
        const char* name;
        int pressed;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selected;  // afterwards
    } cases[] = {
        {"an entry that is not selected", 1, Qt::NoModifier, {1, 2}},
        {"a selected entry, with Shift", 0, Qt::ShiftModifier, {0, 1, 2}},
        // Ctrl takes the entry out, and the move what it passes over.
        {"a selected entry, with Ctrl", 0, Qt::ControlModifier, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scoutly w;
        w.show();
        w.FindBut.click();
        ASSERT_TRUE(w.List1.selected(0));
        const DragsTo drags(target);
        sendAt(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, centreOf(w, c.pressed),
               c.modifiers);
        sendAt(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, centreOf(w, 2), c.modifiers);
        sendAt(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, centreOf(w, 2), c.modifiers);
        EXPECT_EQ(drags, 0);
        EXPECT_EQ(target.drops, 0);
        std::vector<int> selected;
        for (int i = 0; i < w.List1.listCount(); ++i) {
            if (w.List1.selected(i))
                selected.push_back(i);
        }
        EXPECT_EQ(selected, c.selected);
    }
}

TEST_F(FoundList, CtrlCCopiesTheSelectedFilesPathsAndUrisAndChangesNothingElse)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    w.List1.setSelected(1, true);
    w.List1.setSelected(0, false);
    w.List1.setSelected(2, true);
    const QString panel = w.FileInfo3DPan.caption();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    w.List1.setFocus();
    QTest::keyClick(w.List1.view(), Qt::Key_C, Qt::ControlModifier);

    const QString root = QString::fromStdString(tree.root());
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), root + QStringLiteral("/b.txt\n") + root + QStringLiteral("/c.txt"));
    EXPECT_EQ(copied->urls(), (QList<QUrl>{QUrl::fromLocalFile(root + QStringLiteral("/b.txt")),
                                           QUrl::fromLocalFile(root + QStringLiteral("/c.txt"))}));
    EXPECT_TRUE(!w.List1.selected(0) && w.List1.selected(1) && w.List1.selected(2));
    EXPECT_EQ(w.List1.listIndex(), 2);
    EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\a.txt", "-->C:\\b.txt", "-->C:\\c.txt"}));
    EXPECT_EQ(w.FileInfo3DPan.caption(), panel);
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_TRUE(opened.isEmpty());
}

// The window system may refuse the clipboard to a copy (the X server, to a
// request with a time older than another program's hold on it): the copy
// asks once more, and where it is refused again the user hears the beep
// rather than nothing.
TEST_F(FoundList, ACopyTheWindowSystemRefusesIsAskedForAgainAndBeepsWhenRefusedAgain)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    w.List1.setSelected(0, true);
    w.List1.setFocus();
    const QString root = QString::fromStdString(tree.root());
    const struct {
        const char* name;
        std::vector<bool> answers;  // whether the program holds it, after each request
        int requests;
        int beeps;
    } cases[] = {
        {"taken at once", {true}, 1, 0},
        {"refused, then taken", {false, true}, 2, 0},
        {"refused twice", {false, false}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        platform::setClipboardOwner([&] { return c.answers.at(static_cast<size_t>(requests++)); });
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const int beepsBefore = platform::beepCount();
        QTest::keyClick(w.List1.view(), Qt::Key_C, Qt::ControlModifier);
        platform::setClipboardOwner({});
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(platform::beepCount() - beepsBefore, c.beeps);
        // Offered each time: what the clipboard holds is the copy.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), root + QStringLiteral("/a.txt"));
    }
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(FoundList, AFileThatIsNoLongerTheFileFoundIsNeitherDraggedNorCopied)
{
    Scoutly w;
    w.show();
    w.FindBut.click();
    w.List1.setSelected(1, true);
    // After the search: a.txt is gone, b.txt is a folder now.
    ASSERT_EQ(::unlink(tree.host("a.txt").c_str()), 0);
    ASSERT_EQ(::unlink(tree.host("b.txt").c_str()), 0);
    tree.dirs({"b.txt"});

    // Nothing is left to carry: the clipboard keeps what it had, and the
    // press and move go on selecting.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(w.List1.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    DropTarget target;
    {
        const DragsTo drags(target);
        send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0);
        send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 2);
        send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 2);
        EXPECT_EQ(drags, 0);
    }
    EXPECT_TRUE(w.List1.selected(0) && w.List1.selected(1) && w.List1.selected(2));

    // With c.txt selected too, it alone goes.
    const QString c = QString::fromStdString(tree.root()) + QStringLiteral("/c.txt");
    QTest::keyClick(w.List1.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c);
    const DragsTo drags(target);
    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 1);
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, 0);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(target.urls, QList<QUrl>{QUrl::fromLocalFile(c)});
}

}  // namespace

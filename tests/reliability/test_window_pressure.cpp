// The window under pressure while a run goes on: closed through the title
// bar, the About box opened, a found file clicked and double-clicked, Stop
// pressed again and again, Enter pressed while Find is disabled, and files
// replaced under a deletion.

#include "actions/actions.h"
#include "app/about_frm.h"
#include "platform/window/shell.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A desktop without a single application, made before GIO first reads the
// XDG variables: nothing a test launches can start anything.
const bool noApplications = [] {
    static QTemporaryDir empty;
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        qputenv(variable, empty.path().toLocal8Bit());
    return true;
}();

class UnderPressure : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Five files of different lengths, then a nested directory.
        for (int i = 1; i <= 5; ++i)
            tree.file("f" + std::to_string(i) + ".txt", "marker" + std::string(static_cast<size_t>(i), '.'));
        tree.file("sub/deeper/g.txt", "marker in g");
    }

    static QStringList allEntries()
    {
        return {"-->C:\\f1.txt", "-->C:\\f2.txt", "-->C:\\f3.txt",
                "-->C:\\f4.txt", "-->C:\\f5.txt", "-->C:\\sub\\deeper\\g.txt"};
    }
};

// Closing through the title bar asks the run to stop; the window closes
// once the run has returned, which ends the program, and it may also be
// destroyed at once after the run.
struct CloseCase {
    const char* name;
    bool textMode;              // closed while the question after a hit is open
    bool destroyBeforeTheLoop;  // else the program's event loop goes on
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

const CloseCase CloseCases[] = {
    {"AtAYieldThenTheLoop", false, false},
    {"AtAYieldThenDestroyed", false, true},
    {"DuringTheQuestionThenTheLoop", true, false},
    {"DuringTheQuestionThenDestroyed", true, true},
};

class ClosedDuringARun : public UnderPressure, public testing::WithParamInterface<CloseCase> {
protected:
    // The run as a click on Find starts it, with the window closed through
    // the title bar during it; checks what the run found and left.
    void runAndClose(Scoutly& w)
    {
        const CloseCase& c = GetParam();
        bool shownAfterClose = false;
        const auto close = [&] {
            w.close();
            shownAfterClose = w.isVisible();
        };
        RunRecorder run(w);
        if (c.textMode) {
            run.onBox = [&](const platform::MsgBoxCall&) {
                if (run.hitFiles.size() == 1)
                    close();
            };
            switchToTextMode(w);
            findText(w, QStringLiteral("marker"));
            EXPECT_EQ(run.hitFiles, QStringList{"C:\\f1.txt"})
                << "Yes was answered, but the run stops at the next yield";
        } else {
            const AtYield atYield(2, close);
            EXPECT_EQ(findNames(w, QStringLiteral("*.*")), allEntries().mid(0, 2));
        }
        EXPECT_TRUE(shownAfterClose) << "no window goes away under the running handler";
        EXPECT_TRUE(w.StopRequested);
        EXPECT_TRUE(w.isVisible()) << "until the run has returned";
        expectReleased(w, true);
    }
};

TEST_P(ClosedDuringARun, EndsTheProgramOnlyAfterTheRunHasReturned)
{
    auto w = std::make_unique<Scoutly>();
    ASSERT_FALSE(w->testAttribute(Qt::WA_DeleteOnClose));
    w->show();
    bool returned = false;
    int closedDuringTheRun = 0;
    int closedAfterTheRun = 0;
    QObject::connect(w.get(), &platform::Form::unloaded,
                     [&] { ++(returned ? closedAfterTheRun : closedDuringTheRun); });

    if (GetParam().destroyBeforeTheLoop) {
        runAndClose(*w);
        returned = true;
        w.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(closedDuringTheRun + closedAfterTheRun, 0) << "the window went first";
        return;
    }

    // The program's own loop, as main() runs it: it ends when the last
    // window has closed. Should the window stay open, a check queued after
    // the close ends the loop with a failure instead of waiting for ever.
    const QObject scope;
    bool lastWindowClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &scope, [&] { lastWindowClosed = true; });
    QTimer::singleShot(0, &scope, [&] {
        runAndClose(*w);
        returned = true;
        QTimer::singleShot(0, &scope, [&] {
            if (!lastWindowClosed)
                QCoreApplication::exit(1);
        });
    });
    EXPECT_EQ(QApplication::exec(), 0) << "the program ended";
    EXPECT_TRUE(returned);
    EXPECT_EQ(closedDuringTheRun, 0);
    EXPECT_EQ(closedAfterTheRun, 1);
    EXPECT_FALSE(w->isVisible());
    w.reset();
    QCoreApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(TitleBar, ClosedDuringARun, testing::ValuesIn(CloseCases),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UnderPressure, TheAboutBoxHoldsTheRunWhileItIsOpen)
{
    Scoutly w;
    w.show();
    int entriesWhenOpened = -1;
    int entriesWhenClosed = -1;
    bool aboutSeen = false;
    const AtYield atYield(3, [&] {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<AboutFrm*>(QApplication::activeModalWidget());
            if (!box)
                return;
            aboutSeen = true;
            entriesWhenClosed = w.List1.listCount();
            box->Command1.click();
        });
        entriesWhenOpened = w.List1.listCount();
        w.Command1.click();
    });
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), allEntries());
    EXPECT_TRUE(aboutSeen);
    EXPECT_EQ(entriesWhenOpened, 3);
    EXPECT_EQ(entriesWhenClosed, 3) << "nothing was found while the box was open";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(boxes.calls().empty());
    expectReleased(w, true);
}

// A click on a found file during the run shows its information, or says it
// is gone; the run never sees the failure.
TEST_F(UnderPressure, AFoundFileClickedDuringTheRun)
{
    struct Case {
        const char* name;
        bool removeFirst;
        QString caption;  // what the click showed, or empty
        QStringList boxes;
    };
    const Case cases[] = {
        {"present", false, "Size: 8 ", {}},
        {"removed", true, {}, {"File not found.\nC:\\f2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file("f2.txt", "marker..");
        Scoutly w;
        w.show();
        boxes.clear();
        QString shown;
        const AtYield atYield(3, [&] {
            if (c.removeFirst)
                std::filesystem::remove(tree.host("f2.txt"));
            w.FileInfo3DPan.setCaption(QString());
            w.List1.setSelected(1, true);
            shown = w.FileInfo3DPan.caption();
        });
        QStringList expected = allEntries();
        EXPECT_EQ(findNames(w, QStringLiteral("*.*")), expected) << "the run went on";
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.contains(c.caption)) << shown.toStdString();
        }
        EXPECT_EQ(boxTexts(boxes), c.boxes);
        expectReleased(w, true);
        EXPECT_TRUE(w.List1.selected(1)) << "the user's choice is kept";
        EXPECT_FALSE(w.List1.selected(0)) << "and nothing is added to it";
    }
}

TEST_F(UnderPressure, AFoundFileDoubleClickedDuringTheRunIsLaunched)
{
    // A blob of no known type: no application is associated with it.
    tree.file("f3.txt", std::string("\x01\x02\x03\xff\x00\x10", 6));
    QStringList launched;
    platform::setShellObserver([&](const QString& file) { launched << file; });
    Scoutly w;
    w.show();
    int entriesWhenLaunched = -1;
    const AtYield atYield(4, [&] {
        w.List1.setSelected(2, true);
        entriesWhenLaunched = w.List1.listCount();
        emit w.List1.doubleClicked();
    });
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), allEntries());
    platform::setShellObserver({});
    EXPECT_EQ(entriesWhenLaunched, 4);
    EXPECT_EQ(launched, QStringList{"C:\\f3.txt"});
    EXPECT_EQ(boxTexts(boxes), QStringList{"Execution failed!"}) << "said during the run, which then went on";
    expectReleased(w, true);
    EXPECT_FALSE(w.List1.selected(0)) << "the user's choice is kept";
}

// Stop, pressed any number of times, ends the run once; the next run is
// whole.
TEST_F(UnderPressure, StopPressedAgainAndAgain)
{
    enum class Press { Button, EscAndButton, InTheQuestion };
    struct Case {
        const char* name;
        Press press;        // at the third yield, or in the question after the first hit
        QStringList found;  // entries, or the files of the hits
    };
    const Case cases[] = {
        {"three clicks at one yield", Press::Button, allEntries().mid(0, 3)},
        {"Esc twice and a click at one yield", Press::EscAndButton, allEntries().mid(0, 3)},
        {"three clicks during the question", Press::InTheQuestion, {"C:\\f1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool textMode = c.press == Press::InTheQuestion;
        Scoutly w;
        w.show();
        RunRecorder run(w);
        int presses = 0;
        const auto pressThrice = [&] {
            for (int i = 0; i < 3; ++i) {
                if (c.press == Press::EscAndButton && i < 2)
                    QTest::keyClick(&w, Qt::Key_Escape);
                else
                    w.StopBut.click();
                ++presses;
            }
        };
        {
            const AtYield third(3, [&] {
                if (!textMode)
                    pressThrice();
            });
            if (textMode) {
                run.onBox = [&](const platform::MsgBoxCall&) { pressThrice(); };
                switchToTextMode(w);
                findText(w, QStringLiteral("marker"));
            } else {
                findNames(w, QStringLiteral("*.*"));
            }
        }
        EXPECT_GE(presses, 3);
        EXPECT_EQ(textMode ? run.hitFiles : listEntries(w.List1), c.found);
        EXPECT_TRUE(w.StopRequested);
        expectReleased(w, true);

        // The stop asked for in this run does not carry over: the next run
        // goes to the end.
        run.onBox = nullptr;
        run.hitFiles.clear();
        w.FindBut.click();
        if (textMode) {
            EXPECT_EQ(run.hitFiles.size(), 6);
        } else {
            EXPECT_EQ(listEntries(w.List1), allEntries());
        }
    }
}

TEST_F(UnderPressure, EnterWhileFindIsDisabledStartsNoSecondRun)
{
    Scoutly w;
    w.show();
    w.activateWindow();
    int previous = 0;
    bool shrank = false;
    bool pressed = false;
    {
        const EveryYield watch([&] {
            const int count = w.List1.listCount();
            shrank = shrank || count < previous;  // a second run would clear List1
            previous = count;
            if (!pressed && count == 2) {
                pressed = true;
                QTest::keyClick(&w, Qt::Key_Return);
                QTest::keyClick(w.FindBut.widget(), Qt::Key_Return);
                QTest::keyClick(w.SpecTB.widget(), Qt::Key_Return);
                QTest::mouseClick(w.FindBut.widget(), Qt::LeftButton);
                w.FindBut.click();
            }
        });
        EXPECT_EQ(findNames(w, QStringLiteral("*.*")), allEntries());
    }
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(shrank);
    EXPECT_TRUE(boxes.calls().empty());
    expectReleased(w, true);
}

// A found file replaced since it was found, by anything: the deletion looks
// again just before it removes anything, and removes nothing that is not
// the file that was found.
struct ReplacedVictim {
    const char* name;
    void (*replace)(const TempTree& tree);
};

void PrintTo(const ReplacedVictim& c, std::ostream* out)
{
    *out << c.name;
}

const ReplacedVictim ReplacedVictims[] = {
    {"ByADirectory",
     [](const TempTree& t) { std::filesystem::create_directories(t.host("victim.txt/inside")); }},
    {"ByAFifo", [](const TempTree& t) { ASSERT_TRUE(makeFifo(t.host("victim.txt"))); }},
    {"ByALinkToAnotherFile",
     [](const TempTree& t) { ASSERT_EQ(::symlink("other.txt", t.host("victim.txt").c_str()), 0); }},
    {"ByALinkToADirectory",
     [](const TempTree& t) { ASSERT_EQ(::symlink("keep", t.host("victim.txt").c_str()), 0); }},
    {"ByADanglingLink",
     [](const TempTree& t) { ASSERT_EQ(::symlink("nowhere", t.host("victim.txt").c_str()), 0); }},
};

class ReplacedBeforeDeletion : public WindowTest, public testing::WithParamInterface<ReplacedVictim> {
protected:
    std::string contentOf(const std::string& relative) const
    {
        std::ifstream in(tree.host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_P(ReplacedBeforeDeletion, RefusesWhatIsNoLongerTheFileFound)
{
    const ReplacedVictim& c = GetParam();
    tree.file("other.txt", "the other file");
    tree.file("victim.txt", "found, then replaced");
    tree.file("keep/inside.txt", "kept");
    Scoutly w;
    ASSERT_EQ(findNames(w, QStringLiteral("*.*")),
              (QStringList{"-->C:\\other.txt", "-->C:\\victim.txt", "-->C:\\keep\\inside.txt"}));
    w.List1.setSelected(0, false);
    w.List1.setSelected(1, true);
    std::filesystem::remove(tree.host("victim.txt"));
    c.replace(tree);
    struct stat before;
    ASSERT_EQ(::lstat(tree.host("victim.txt").c_str(), &before), 0);

    boxes.clear();
    w.DeleteBut.click();
    struct stat after;
    const bool stays = ::lstat(tree.host("victim.txt").c_str(), &after) == 0;
    EXPECT_EQ(boxTexts(boxes),
              (QStringList{"Are you sure want to delete these files?",
                           "These files could not be deleted:\nC:\\victim.txt: no longer the "
                           "file that was found"}));
    EXPECT_TRUE(stays && (after.st_mode & S_IFMT) == (before.st_mode & S_IFMT)) << "left as it was";
    EXPECT_EQ(w.List1.listCount(), 3) << "its entry stays";
    EXPECT_EQ(contentOf("other.txt"), "the other file");
    EXPECT_EQ(contentOf("keep/inside.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(SinceItWasFound, ReplacedBeforeDeletion, testing::ValuesIn(ReplacedVictims),
                         [](const testing::TestParamInfo<ReplacedVictim>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

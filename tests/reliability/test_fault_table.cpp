// A disk that fails in the middle of a run: for every call of the walk and
// the text search that can fail, and every error number the program tells
// apart, the run stops at once, says so in one "File Error" box, keeps what
// it found, releases the window and leaves no file open.

#include "platform/drive/sys_calls.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <cerrno>
#include <ostream>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using platform::sys::Call;

enum class Mode { Names, Text };

// Where the fault strikes. The fault is armed at the yield after the last
// file of C:\a (listed in name mode, searched in text mode); nth counts the
// calls of its kind from there.
struct FailurePoint {
    const char* name;
    Mode mode;
    Call call;
    int nth;
    // Name mode: the entries of List1. Text mode: the files looked at.
    QStringList found;
    // What the run opened after the fault was armed, the failed call
    // included, up to the report of the failure.
    long directoriesOpened;
    long filesOpened;
    // Text mode: the hit that TextTB shows at the end.
    QString hitShown;
};

void PrintTo(const FailurePoint& point, std::ostream* out)
{
    *out << point.name;
}

const QStringList NamesUpToA{"-->C:\\r1.txt", "-->C:\\r2.txt", "-->C:\\a\\a1.txt", "-->C:\\a\\a2.txt"};
const QStringList FilesUpToB1{"C:\\r1.txt", "C:\\r2.txt", "C:\\a\\a1.txt", "C:\\a\\a2.txt", "C:\\b\\b1.txt"};

const FailurePoint FailurePoints[] = {
    {"OpeningTheNextDirectory", Mode::Names, Call::OpenDirectory, 1, NamesUpToA, 1, 0, {}},
    {"ReadingTheNextDirectory", Mode::Names, Call::ReadDirectory, 1, NamesUpToA, 1, 0, {}},
    // Dir2 looks at what it opened before it goes there.
    {"ExaminingTheNextDirectory", Mode::Names, Call::Stat, 1, NamesUpToA, 1, 0, {}},
    // Whether the user may enter a directory: C:\b first, then, once its
    // files are listed, C:\b\inner.
    {"CheckingTheNextDirectoryMayBeEntered",
     Mode::Names,
     Call::Access,
     2,
     NamesUpToA + QStringList{"-->C:\\b\\b1.txt", "-->C:\\b\\b2.txt"},
     2,
     0,
     {}},
    {"OpeningAFile", Mode::Text, Call::OpenFile, 1, FilesUpToB1, 1, 1, "C:\\r1.txt"},
    {"ReadingAFile", Mode::Text, Call::Read, 1, FilesUpToB1, 1, 1, "C:\\r1.txt"},
    // The stats from the yield on: Dir2's look at C:\b, then the check of
    // b1.txt after opening it, the one look at the file that gives its hit's
    // length, date and time too.
    {"ExaminingAFileOpened", Mode::Text, Call::Stat, 2, FilesUpToB1, 1, 1, "C:\\r1.txt"},
};

struct ErrorCase {
    const char* name;
    int err;
    const char* message;
};

void PrintTo(const ErrorCase& error, std::ostream* out)
{
    *out << error.name;
}

const ErrorCase ErrorCases[] = {
    {"ENODEV", ENODEV, "Device unavailable. Check drive."},
    {"ENOMEDIUM", ENOMEDIUM, "Disk not ready. Check drive."},
    {"ENOSPC", ENOSPC, "Disk full."},
    {"EEXIST", EEXIST, "File already exists"},
    // Input/output error, 57: none of the four the box explains.
    {"EIO", EIO, "Unexplained error occrred?"},
};

// Both modes search the same tree; "marker" is in r1.txt and b\b1.txt. The
// fault strikes the nth call from a yield on, so the calls come in the order
// of a walk without workers.
class FaultTreeTest : public WindowTest {
protected:
    const ScopedThreads oneThread{1};

    void SetUp() override
    {
        WindowTest::SetUp();
        tree.file("r1.txt", "the marker at the top");
        tree.file("r2.txt", "plain");
        tree.files({"a/a1.txt", "a/a2.txt", "b/b2.txt", "b/inner/i1.txt", "c/c1.txt"}, "plain");
        tree.file("b/b1.txt", "a second marker in b");
        // The system is asked whether the user may read and enter C:\b and
        // C:\b\inner, whose modes do not say so by themselves.
        m_accessAsked = tree.askSystemAboutAccess("b") && tree.askSystemAboutAccess("b/inner");
    }
    bool m_accessAsked = false;

    static void prepare(Scoutly& w, Mode mode)
    {
        w.show();
        if (mode == Mode::Text) {
            switchToTextMode(w);
            w.SpecTB.setText(QStringLiteral("marker"));
        }
        // A run without a fault first: whatever Qt opens once is open before
        // the descriptors are counted.
        RunRecorder warmUp(w);
        w.FindBut.click();
        ASSERT_TRUE(w.FindBut.enabled());
    }

    // True at the yield after the last file of C:\a.
    static bool pastA(Scoutly& w, Mode mode)
    {
        if (mode == Mode::Names)
            return w.List1.listCount() > 0 && w.List1.list(w.List1.listCount() - 1) == "-->C:\\a\\a2.txt";
        return w.SearchingTB.text() == QStringLiteral("C:\\a\\a2.txt");
    }
};

class FaultTable : public FaultTreeTest,
                   public testing::WithParamInterface<std::tuple<FailurePoint, ErrorCase>> {};

TEST_P(FaultTable, StopsAtOnceWithOneBoxAndKeepsWhatWasFound)
{
    const auto& [point, error] = GetParam();
    if (point.call == Call::Access && !m_accessAsked)
        GTEST_SKIP() << "a folder whose mode lets the user in is not asked about; only root is let into one "
                        "whose mode does not";
    Scoutly w;
    prepare(w, point.mode);
    const int descriptors = openDescriptorCount();

    RunRecorder run(w);
    SearchedFiles searched(w);
    bool armed = false;
    long directoriesOpened = -1;
    long filesOpened = -1;
    run.onBox = [&](const platform::MsgBoxCall& box) {
        searched.note();  // the file in hand when it failed
        if (box.title == QStringLiteral("File Error")) {
            directoriesOpened = platform::sys::callCount(Call::OpenDirectory);
            filesOpened = platform::sys::callCount(Call::OpenFile);
        }
    };
    {
        const EveryYield watch([&] {
            searched.note();
            if (!armed && pastA(w, point.mode)) {
                platform::sys::arm({point.call, point.nth, error.err});
                armed = true;
            }
        });
        w.FindBut.click();
    }
    searched.note();
    platform::sys::disarm();

    ASSERT_TRUE(armed);
    const auto errors = run.boxesTitled(QStringLiteral("File Error"));
    ASSERT_EQ(errors.size(), 1u) << "one box for the failure";
    EXPECT_EQ(errors[0].text, QString::fromLatin1(error.message));
    EXPECT_EQ(errors[0].type, 17);
    EXPECT_EQ(run.boxes().back().title, QStringLiteral("File Error")) << "nothing is said after it";

    EXPECT_EQ(directoriesOpened, point.directoriesOpened) << "no directory entered after the failure";
    EXPECT_EQ(filesOpened, point.filesOpened) << "no file opened after the failure";
    if (point.mode == Mode::Names) {
        EXPECT_EQ(listEntries(w.List1), point.found);
    } else {
        EXPECT_EQ(searched.files(), point.found);
        EXPECT_EQ(w.SearchingTB.text(), point.hitShown) << "the path line names the hit on show";
        EXPECT_EQ(w.FoundTextPath, point.hitShown) << "Launch and Delete act on the hit TextTB shows";
        EXPECT_TRUE(w.TextTB.text().contains(QStringLiteral("marker")));
    }
    expectReleased(w, true);
    EXPECT_EQ(openDescriptorCount(), descriptors) << openDescriptorList();
}

INSTANTIATE_TEST_SUITE_P(EveryCallAndNumber, FaultTable,
                         testing::Combine(testing::ValuesIn(FailurePoints), testing::ValuesIn(ErrorCases)),
                         [](const testing::TestParamInfo<FaultTable::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The user may not read a file: it is not searched, and that is no error.
class RefusedFile : public FaultTreeTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(RefusedFile, IsNotSearchedAndTheRunGoesOn)
{
    Scoutly w;
    prepare(w, Mode::Text);
    const int descriptors = openDescriptorCount();

    RunRecorder run(w);
    SearchedFiles searched(w);
    bool armed = false;
    {
        // b1.txt, the one with the second marker, cannot be opened.
        const EveryYield watch([&] {
            searched.note();
            if (!armed && pastA(w, Mode::Text)) {
                platform::sys::arm({Call::OpenFile, 1, GetParam().err});
                armed = true;
            }
        });
        w.FindBut.click();
    }
    searched.note();
    const long filesOpened = platform::sys::callCount(Call::OpenFile);
    platform::sys::disarm();

    ASSERT_TRUE(armed);
    EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    EXPECT_EQ(run.hitFiles, QStringList{"C:\\r1.txt"}) << "b1.txt was not searched";
    const QStringList rest{"C:\\b\\b2.txt", "C:\\b\\inner\\i1.txt", "C:\\c\\c1.txt"};
    EXPECT_EQ(searched.files(), FilesUpToB1 + rest);
    EXPECT_EQ(filesOpened, 4) << "b1.txt tried once, then every file after it";
    EXPECT_EQ(w.FoundTextPath, QStringLiteral("C:\\r1.txt"));
    expectReleased(w, true);
    EXPECT_EQ(openDescriptorCount(), descriptors) << openDescriptorList();
}

const ErrorCase Refusals[] = {
    {"EACCES", EACCES, ""},
    {"EPERM", EPERM, ""},
};
INSTANTIATE_TEST_SUITE_P(PermissionRefusals, RefusedFile, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

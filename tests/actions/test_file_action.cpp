// Launch and Delete on found files: which files, in which order, and what
// happens when a deletion fails.

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "platform/window/shell.h"
#include "platform/drive/sys_calls.h"
#include "support/special_files.h"
#include "support/window_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QListView>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using platform::MsgBoxAnswer::No;
using platform::MsgBoxAnswer::Yes;

const QString Question = QStringLiteral("Are you sure want to delete these files?");

class Deletion : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (int i = 0; i < 6; ++i)
            tree.file("f" + std::to_string(i) + ".txt", "x");
    }

    // Finds the six files and selects the given entries.
    static void findAndSelect(Scoutly& w, std::initializer_list<int> selection)
    {
        w.FindBut.click();
        ASSERT_EQ(w.List1.listCount(), 6);
        w.List1.setSelected(0, false);
        for (int i : selection)
            w.List1.setSelected(i, true);
    }

    std::vector<std::string> onDisk() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
            names.push_back(entry.path().filename().string());
        return sorted(names);
    }
};

QStringList entriesOf(std::initializer_list<int> indices)
{
    QStringList entries;
    for (int i : indices)
        entries << QStringLiteral("-->C:\\f%1.txt").arg(i);
    return entries;
}

std::vector<std::string> filesOf(std::initializer_list<int> indices)
{
    std::vector<std::string> names;
    for (int i : indices)
        names.push_back("f" + std::to_string(i) + ".txt");
    return names;
}

TEST_F(Deletion, DeletesEverySelectedFileAndOnlyThose)
{
    struct Case {
        const char* name;
        std::initializer_list<int> selected;
        std::initializer_list<int> kept;
    };
    const Case cases[] = {
        {"neighbours", {1, 2}, {0, 3, 4, 5}},
        {"start, middle and end", {0, 2, 5}, {1, 3, 4}},
        {"all", {0, 1, 2, 3, 4, 5}, {}},
        {"none", {}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i)
            tree.file("f" + std::to_string(i) + ".txt", "x");
        Scoutly w;
        findAndSelect(w, c.selected);
        boxes.clear();
        w.DeleteBut.click();
        EXPECT_EQ(boxTexts(boxes), QStringList{Question}) << "asked once, and nothing else said";
        EXPECT_EQ(boxes.calls()[0].type, 36);
        EXPECT_EQ(boxes.calls()[0].title, QString());
        EXPECT_EQ(onDisk(), filesOf(c.kept));
        EXPECT_EQ(listEntries(w.List1), entriesOf(c.kept));
        for (int i = 0; i < w.List1.listCount(); ++i)
            EXPECT_FALSE(w.List1.selected(i));
        EXPECT_TRUE(w.LaunchBut.enabled());
        EXPECT_TRUE(w.DeleteBut.enabled());
    }
}

TEST_F(Deletion, NoDeletesNothing)
{
    Scoutly w;
    findAndSelect(w, {0, 1, 2});
    platform::ScopedMsgBoxResponder no([](const platform::MsgBoxCall&) { return No; });
    w.DeleteBut.click();
    EXPECT_EQ(no.calls().size(), 1u);
    EXPECT_EQ(onDisk(), filesOf({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(w.List1.listCount(), 6);
}

TEST_F(Deletion, TheQuestionComesBeforeTheListIsLookedAt)
{
    Scoutly w;
    findAndSelect(w, {});
    // What is selected when the answer is given is what gets deleted.
    platform::ScopedMsgBoxResponder yes([&](const platform::MsgBoxCall&) {
        w.List1.setSelected(4, true);
        return Yes;
    });
    w.DeleteBut.click();
    EXPECT_EQ(onDisk(), filesOf({0, 1, 2, 3, 5}));
}

TEST_F(Deletion, AFailedDeletionKeepsItsEntryAndTheOthersGo)
{
    Scoutly w;
    findAndSelect(w, {1, 2, 3});
    {
        // The second unlink fails as a busy file would.
        platform::sys::ScopedFault busy({platform::sys::Call::Unlink, 2, EBUSY});
        w.DeleteBut.click();
    }
    EXPECT_EQ(onDisk(), filesOf({0, 2, 4, 5}));
    EXPECT_EQ(listEntries(w.List1), entriesOf({0, 2, 4, 5}));
    EXPECT_TRUE(w.List1.selected(1)) << "the failed entry keeps its selection";
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].type, 0);
    EXPECT_EQ(boxes.calls()[1].title, QStringLiteral("Scoutly V2.0"));
    const QStringList lines = boxes.calls()[1].text.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("These files could not be deleted:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("C:\\f2.txt: "))) << lines[1].toStdString();
}

TEST_F(Deletion, NeverADirectoryAndAtMostTenLinesOfFailures)
{
    for (int i = 0; i < 12; ++i)
        tree.file("gone" + std::to_string(i + 10) + ".txt", "x");
    Scoutly w;
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 18);
    for (int i = 0; i < 18; ++i)
        w.List1.setSelected(i, true);
    for (int i = 0; i < 12; ++i)
        std::filesystem::remove(tree.host("gone" + std::to_string(i + 10) + ".txt"));
    // f0.txt was replaced by a directory since it was found.
    std::filesystem::remove(tree.host("f0.txt"));
    tree.dirs({"f0.txt/inside"});
    boxes.clear();
    w.DeleteBut.click();

    EXPECT_TRUE(std::filesystem::is_directory(tree.host("f0.txt/inside")));
    ASSERT_EQ(boxes.calls().size(), 2u);
    const QStringList lines = boxes.calls()[1].text.split(u'\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.last(), QStringLiteral("and 3 more"));
    EXPECT_EQ(w.List1.listCount(), 13) << "the 13 failures stay, the 5 others are gone";
}

TEST_F(Deletion, WithNothingLeftLaunchSaysSoAndDeleteOnlyAsks)
{
    Scoutly w;
    findAndSelect(w, {0, 1, 2, 3, 4, 5});
    w.DeleteBut.click();
    ASSERT_EQ(w.List1.listCount(), 0);
    boxes.clear();
    w.LaunchBut.click();
    EXPECT_EQ(boxTexts(boxes), QStringList{"No file selected to launch."});
    EXPECT_EQ(boxes.calls()[0].type, 0);
    boxes.clear();
    w.DeleteBut.click();
    EXPECT_EQ(boxTexts(boxes), QStringList{Question});
}

// A desktop of our own for GIO: an application that records the files it is
// asked to open, made the default for plain text, and no other application.
class FakeDesktop {
public:
    FakeDesktop()
    {
        const QString root = m_dir.path();
        QDir().mkpath(root + "/data/applications");
        QDir().mkpath(root + "/config");
        QDir().mkpath(root + "/system");
        // The MIME database still comes from the system, its applications not.
        QFile::link(QStringLiteral("/usr/share/mime"), root + "/system/mime");
        fifo = (root + "/records").toStdString();
        makeFifo(fifo);
        // Read and write: there is always a writer, so reading waits for data.
        m_fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

        recorder = (root + "/record.sh").toStdString();
        std::ofstream(recorder) << "#!/bin/sh\nprintf 'opened %s in %s\\n' \"$1\" \"$(pwd)\" > " << fifo
                                << "\n";
        ::chmod(recorder.c_str(), 0755);
        std::ofstream(root.toStdString() + "/data/applications/scoutly-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder
            << " %f\nMimeType=text/plain;\n";
        std::ofstream(root.toStdString() + "/config/mimeapps.list")
            << "[Default Applications]\ntext/plain=scoutly-recorder.desktop\n";

        qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (root + "/system").toLocal8Bit());
    }
    ~FakeDesktop() { ::close(m_fd); }

    // The next lines the recorder or a started script wrote. A launch
    // starts its program before it returns, so the lines come within moments;
    // the wait for all of them together ends after five seconds, so that a
    // line that never comes costs a failing test five seconds, not more.
    QStringList records(int count)
    {
        QStringList lines;
        QByteArray pending;
        const QDeadlineTimer deadline(5000);
        while (lines.size() < count) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            pending.append(buffer, got);
            qsizetype newline;
            while ((newline = pending.indexOf('\n')) >= 0) {
                lines << QString::fromLocal8Bit(pending.left(newline));
                pending.remove(0, newline + 1);
            }
        }
        return lines;
    }

    std::string fifo;
    std::string recorder;

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
};

// GLib reads the XDG variables once, so the fake desktop is made before any
// test runs.
FakeDesktop& desktop()
{
    static FakeDesktop instance;
    return instance;
}
const bool desktopReady = (desktop(), true);

class Launching : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        platform::setShellObserver([this](const QString& file) { opened << file; });
    }
    void TearDown() override
    {
        platform::setShellObserver({});
        WindowTest::TearDown();
    }
    QStringList opened;
};

TEST_F(Launching, SelectedFilesOpenInListOrderThroughTheAssociation)
{
    tree.files({"a.txt", "b.txt", "c.txt", "d.txt"}, "plain text\n");
    Scoutly w;
    w.FindBut.click();
    w.List1.setSelected(0, false);
    for (int i : {0, 2, 3})
        w.List1.setSelected(i, true);
    w.LaunchBut.click();
    EXPECT_EQ(opened, (QStringList{"C:\\a.txt", "C:\\c.txt", "C:\\d.txt"}));
    QStringList records = desktop().records(3);
    records.sort();
    const QString in = QStringLiteral(" in ") + QString::fromStdString(tree.root());
    EXPECT_EQ(records, (QStringList{"opened " + QString::fromStdString(tree.host("a.txt")) + in,
                                    "opened " + QString::fromStdString(tree.host("c.txt")) + in,
                                    "opened " + QString::fromStdString(tree.host("d.txt")) + in}))
        << "the recorder ran in the files' own directory: drive D does not exist";
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(Launching, OnlyALastLaunchWithoutAnAssociationFails)
{
    const std::string blob("\x01\x02\x03\xff\x00\x10", 6);
    tree.file("0blob.scoutly-unknown", blob);
    tree.file("a.txt", "plain text\n");
    tree.file("zblob.scoutly-unknown", blob);
    EXPECT_EQ(platform::ShellExecute(nullptr, "Open", "C:\\zblob.scoutly-unknown", "", "d:\\", 1), 31);
    EXPECT_EQ(platform::ShellExecute(nullptr, "Open", "C:\\missing.txt", "", "d:\\", 1), 2);
    struct Case {
        const char* name;
        std::initializer_list<int> selected;
        bool failed;
    };
    const Case cases[] = {
        {"no association first", {0, 1}, false},
        {"no association last", {1, 2}, true},
    };
    Scoutly w;
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i)
            w.List1.setSelected(i, false);
        for (int i : c.selected)
            w.List1.setSelected(i, true);
        boxes.clear();
        w.LaunchBut.click();
        EXPECT_EQ(boxTexts(boxes), c.failed ? QStringList{"Execution failed!"} : QStringList{});
    }
    EXPECT_EQ(desktop().records(2).size(), 2) << "a.txt opened each time";
}

TEST_F(Launching, ExecutableFilesStartDirectlyInDriveDWhenReady)
{
    tree.dirs({"c", "d"});
    const std::string script = tree.host("c/tool.sh");
    std::ofstream(script) << "#!/bin/sh\necho \"started in $(pwd)\" > " << desktop().fifo << "\n";
    ::chmod(script.c_str(), 0755);
    for (const bool driveD : {false, true}) {
        SCOPED_TRACE(driveD ? "with drive D" : "without drive D");
        if (driveD)
            platform::DriveTable::instance().setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
        else
            platform::DriveTable::instance().setDrives({{'c', tree.host("c")}});
        EXPECT_GT(platform::ShellExecute(nullptr, "Open", "C:\\tool.sh", "", "d:\\", 1), 32);
        EXPECT_EQ(desktop().records(1),
                  QStringList{"started in " + QString::fromStdString(tree.host(driveD ? "d" : "c"))});
    }
}

TEST_F(Launching, ADocumentWithItsExecuteBitSetOpensAsADocument)
{
    tree.file("notes.txt", "just text, marked executable as on a FAT stick\n");
    ::chmod(tree.host("notes.txt").c_str(), 0755);
    EXPECT_GT(platform::ShellExecute(nullptr, "Open", "C:\\notes.txt", "", "d:\\", 1), 32);
    EXPECT_EQ(desktop().records(1), QStringList{"opened " + QString::fromStdString(tree.host("notes.txt")) +
                                                " in " + QString::fromStdString(tree.root())});
}

// What the kernel can run as it is starts, from the very file that was
// checked; nothing is ever handed to a shell. Files that only look like
// programs (the four bytes of an ELF header, a bare "#!", a binary for
// another machine) would run their lines as shell commands if a shell were
// the fallback: they open as documents, or fail where nothing opens them.
TEST_F(Launching, OnlyWhatTheKernelCanRunIsStarted)
{
    tree.dirs({"c"});
    platform::DriveTable::instance().setDrives({{'c', tree.host("c")}});
    qputenv("SCOUTLY_PROBE_FIFO", QByteArray::fromStdString(desktop().fifo));
    std::filesystem::copy_file(SCOUTLY_LAUNCH_PROBE, tree.host("c/probe"));
    ::chmod(tree.host("c/probe").c_str(), 0755);
    EXPECT_GT(platform::ShellExecute(nullptr, "Open", "C:\\probe", "", "d:\\", 1), 32);
    EXPECT_EQ(desktop().records(1), QStringList{"probe " + QString::fromStdString(tree.host("c/probe")) +
                                                " started in " + QString::fromStdString(tree.host("c"))});

    const std::string payload = "\necho ran > " + desktop().fifo + "\n";
    // An ELF header for a machine this is not, with lines after it.
    std::string foreign(64, '\0');
    foreign.replace(0, 4,
                    "\x7f"
                    "ELF");
    foreign[4] = 2;                         // 64-bit
    foreign[5] = 1;                         // little-endian
    foreign[6] = 1;                         // version
    foreign[16] = 2;                        // an executable
    foreign[18] = static_cast<char>(0x02);  // SPARC
    const struct {
        const char* name;
        std::string content;
    } fakes[] = {
        {"elfmagic",
         "\x7f"
         "ELF" +
             payload},
        {"bareshebang", "#!" + payload},
        {"nointerpreter", "#!/nonexistent/interpreter" + payload},
        {"foreign", foreign + payload},
    };
    for (const auto& fake : fakes) {
        SCOPED_TRACE(fake.name);
        tree.file(std::string("c/") + fake.name, fake.content);
        ::chmod(tree.host(std::string("c/") + fake.name).c_str(), 0755);
        const int16_t result =
            platform::ShellExecute(nullptr, "Open", QStringLiteral("C:\\") + fake.name, "", "d:\\", 1);
        if (result > 32) {
            // Opened as a document, by the recorder, never run.
            EXPECT_EQ(
                desktop().records(1),
                QStringList{"opened " + QString::fromStdString(tree.host(std::string("c/") + fake.name)) +
                            " in " + QString::fromStdString(tree.host("c"))});
        } else {
            EXPECT_EQ(result, 31);
        }
    }
    // Whatever ran would have said so before the recorder's next line.
    tree.file("c/last.txt", "text\n");
    EXPECT_GT(platform::ShellExecute(nullptr, "Open", "C:\\last.txt", "", "d:\\", 1), 32);
    EXPECT_EQ(desktop().records(1), QStringList{"opened " + QString::fromStdString(tree.host("c/last.txt")) +
                                                " in " + QString::fromStdString(tree.host("c"))});
}

// The shell opens a file only while its path leads to the very file it was
// told to expect: a document or a program put under the name since (the
// found file moved away, kept, so that its inode number is not given again)
// is neither opened nor started, and the shell says the file is not found.
TEST_F(Launching, TheShellOpensOrStartsOnlyTheFileItExpects)
{
    tree.dirs({"kept"});
    tree.file("notes.txt", "the found text\n");
    const std::string tool = tree.host("tool.sh");
    std::ofstream(tool) << "#!/bin/sh\necho \"found tool ran\" > " << desktop().fifo << "\n";
    ::chmod(tool.c_str(), 0755);
    const platform::FileIdentity foundNotes = tree.identity("notes.txt");
    const platform::FileIdentity foundTool = tree.identity("tool.sh");

    std::filesystem::rename(tree.host("notes.txt"), tree.host("kept/notes.txt"));
    tree.file("notes.txt", "put under the name since\n");
    std::filesystem::rename(tool, tree.host("kept/tool.sh"));
    std::ofstream(tool) << "#!/bin/sh\necho \"other tool ran\" > " << desktop().fifo << "\n";
    ::chmod(tool.c_str(), 0755);

    EXPECT_EQ(platform::ShellExecute(nullptr, "Open", "C:\\notes.txt", "", "d:\\", 1, foundNotes), 2);
    EXPECT_EQ(platform::ShellExecute(nullptr, "Open", "C:\\tool.sh", "", "d:\\", 1, foundTool), 2);
    // The files that are there now open for what they are.
    EXPECT_GT(platform::ShellExecute(nullptr, "Open", "C:\\kept\\notes.txt", "", "d:\\", 1, foundNotes), 32);
    EXPECT_EQ(desktop().records(1),
              QStringList{"opened " + QString::fromStdString(tree.host("kept/notes.txt")) + " in " +
                          QString::fromStdString(tree.host("kept"))})
        << "and nothing was opened or started before";
}

TEST_F(Launching, DoubleClickLaunchesTheSelectionEvenWithLaunchDisabled)
{
    tree.files({"a.txt", "b.txt"}, "text\n");
    Scoutly w;
    w.show();
    w.FindBut.click();
    w.LaunchBut.setEnabled(false);
    QListView* view = w.List1.view();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                       view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(opened, QStringList{"C:\\b.txt"});
    EXPECT_EQ(desktop().records(1), QStringList{"opened " + QString::fromStdString(tree.host("b.txt")) +
                                                " in " + QString::fromStdString(tree.root())});
}

class TextModeActions : public Launching {};

TEST_F(TextModeActions, ActOnTheFileOfTheHitShownNotTheLastFileLookedAt)
{
    tree.file("1-hit.txt", "the needle");
    tree.file("2-hit.txt", "another needle");
    tree.file("3-miss.txt", "nothing");
    Scoutly w;
    w.TextOpt.setValue(true);
    w.SpecTB.setText(QStringLiteral("needle"));
    w.FindBut.click();  // Yes at every hit
    ASSERT_EQ(w.TextTB.text(), QStringLiteral("needle")) << "the hit of 2-hit.txt";
    EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\2-hit.txt")) << "the path line names the hit's file";

    w.LaunchBut.click();
    EXPECT_EQ(opened, QStringList{"C:\\2-hit.txt"});
    EXPECT_EQ(desktop().records(1), QStringList{"opened " + QString::fromStdString(tree.host("2-hit.txt")) +
                                                " in " + QString::fromStdString(tree.root())});

    w.DeleteBut.click();
    EXPECT_FALSE(std::filesystem::exists(tree.host("2-hit.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.host("3-miss.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.host("1-hit.txt")));
    EXPECT_EQ(w.TextTB.text(), QString()) << "the hit went with its file";
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_FALSE(w.DeleteBut.enabled());

    // After a mode switch no hit is shown: both do nothing.
    w.FilesOpt.setValue(true);
    w.TextOpt.setValue(true);
    opened.clear();
    boxes.clear();
    FileAction(w, QStringLiteral("Launch"));
    EXPECT_TRUE(opened.isEmpty());
    FileAction(w, QStringLiteral("Delete"));
    EXPECT_TRUE(std::filesystem::exists(tree.host("1-hit.txt")));
    EXPECT_TRUE(std::filesystem::exists(tree.host("3-miss.txt")));
}

}  // namespace

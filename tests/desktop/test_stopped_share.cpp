// A share whose server stops answering among the drives: a bindfs volume
// under /media whose daemon is stopped with SIGSTOP at start, during a
// search of another drive, and during a search of its own. A drive nobody
// searches is never waited for, one that is searched is "not ready" within
// the probe's time, and the window answers while it waits.

#include "actions/actions.h"
#include "app/scoutly.h"
#include "desktop_mounts.h"
#include "engine/read_ahead/read_ahead.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/drive_probe.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/waiting_pass.h"
#include "platform/window/shell.h"
#include "support/window_test.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <memory>
#include <optional>
#include <string>

namespace {

// A probe time no test outlasts: where the share would be waited for, the
// test would not end (ctest's time-out fails it).
constexpr std::chrono::hours NeverWaited{1};
// Where the share is waited for, not for long.
constexpr std::chrono::milliseconds ShortWait{300};

class StoppedShare : public DesktopVolumes {
protected:
    void SetUp() override
    {
        DesktopVolumes::SetUp();
        if (IsSkipped())
            return;
        mountTmpfs("/media");
        m_share.emplace(home() + "/share-source", "/media/share", FuseMirror::Caching::None);
        if (!m_share->mounted())
            GTEST_SKIP() << "bindfs could not mount a FUSE file system here";
        for (const std::string dir : {"a", "b", "c"}) {
            ::mkdir((source() + '/' + dir).c_str(), 0755);
            for (const std::string file : {"one.txt", "two.txt", "three.txt"})
                std::ofstream(source() + '/' + dir + '/' + file) << "on the server";
        }
    }
    void TearDown() override
    {
        engine::ReadAhead::setWorkerHook({});
        m_share.reset();
        DesktopVolumes::TearDown();
    }

    std::string source() const { return home() + "/share-source"; }
    FuseMirror& share() { return *m_share; }

    // Searches a directory for *.TXT in name mode.
    static void findFiles(Scoutly& w, const QString& directory)
    {
        w.PathOpt.setValue(true);
        w.Drive1.setDrive(directory);
        w.Dir1.setPath(directory);
        w.SpecTB.setText(QStringLiteral("*.TXT"));
        w.FindBut.click();
    }

private:
    std::optional<FuseMirror> m_share;
};

TEST_F(StoppedShare, AtStartTheWindowOpensAndSearchesWithoutWaitingForIt)
{
    tree.files({"local.txt", "docs/notes.txt"});
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/share"}});
    share().stop();
    platform::setDriveProbeTimeout(NeverWaited);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ScopedThreads onThreads(threads);
        Scoutly w;
        EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\"));
        EXPECT_EQ(w.Drive1.drive(), QStringLiteral("c:"));
        findFiles(w, QStringLiteral("C:\\"));
        EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\local.txt", "-->C:\\docs\\notes.txt"}));
        EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
    }
}

TEST_F(StoppedShare, ItsMountPointInTheDriveSearchedIsLeftOutUnasked)
{
    // C: holds D:'s mount point: the walk of C: meets it and passes by.
    std::ofstream("/media/local.txt") << "here";
    ::mkdir("/media/sub", 0755);
    std::ofstream("/media/sub/deep.txt") << "here";
    platform::DriveTable::instance().setDrives({{'c', "/media"}, {'d', "/media/share"}});
    share().stop();
    platform::setDriveProbeTimeout(NeverWaited);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ScopedThreads onThreads(threads);
        Scoutly w;
        findFiles(w, QStringLiteral("C:\\"));
        EXPECT_EQ(listEntries(w.List1), (QStringList{"-->C:\\local.txt", "-->C:\\sub\\deep.txt"}));
        EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
        // Nor is it one of C:'s folders.
        EXPECT_EQ(w.Dir1.listCount(), 1);
    }
}

TEST_F(StoppedShare, ASearchOfAnotherDriveGoesOnWhenItStopsMeanwhile)
{
    tree.files({"a/1.txt", "a/2.txt", "b/3.txt", "b/c/4.txt", "d/5.txt"});
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/share"}});
    platform::setDriveProbeTimeout(NeverWaited);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ScopedThreads onThreads(threads);
        share().resume();
        Scoutly w;
        // D: is known working before it stops: its probe found it.
        w.Drive1.setDrive(QStringLiteral("d:"));
        ASSERT_EQ(w.Dir1.path(), QStringLiteral("D:\\"));
        const AtYield stop(2, [this] { share().stop(); });
        findFiles(w, QStringLiteral("C:\\"));
        EXPECT_EQ(listEntries(w.List1).size(), 5);
        EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
    }
}

TEST_F(StoppedShare, ASearchOfItsOwnDriveEndsAsOnADriveNotReadyAndKeepsWhatItFound)
{
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/share"}});
    platform::setDriveProbeTimeout(ShortWait);
    struct Case {
        const char* name;
        int threads;
    };
    for (const Case c : {Case{"OnTheWindowsThread", 1}, Case{"WithWorkers", 4}}) {
        SCOPED_TRACE(c.name);
        share().resume();
        const ScopedThreads onThreads(c.threads);
        Scoutly w;
        boxes.clear();
        // The share stops once the walk has found files in its first folder.
        // With workers, one of them has begun to list the last folder and is
        // held there until then: it goes on on a share that has stopped.
        // (What the hook shares is its own: a worker held up by the share
        // may call it after the test.)
        struct Hold {
            std::mutex mutex;
            std::condition_variable changed;
            bool stopped = false;
            void release()
            {
                const std::lock_guard lock(mutex);
                stopped = true;
                changed.notify_all();
            }
        };
        const auto hold = std::make_shared<Hold>();
        engine::ReadAhead::setWorkerHook([hold](engine::ReadAhead::WorkerStep step, const QString& path) {
            if (step == engine::ReadAhead::WorkerStep::Listing && path == QStringLiteral("D:\\c")) {
                std::unique_lock lock(hold->mutex);
                hold->changed.wait(lock, [&] { return hold->stopped; });
            }
        });
        const uint64_t passes = platform::waitingPassesSoFar();
        {
            const AtYield atYield(2, [&] {
                share().stop();
                hold->release();
            });
            findFiles(w, QStringLiteral("D:\\"));
        }
        hold->release();
        engine::ReadAhead::setWorkerHook({});
        // The run's report, and the file information of the first file found,
        // which the release shows, cannot be had either.
        EXPECT_EQ(boxTexts(boxes), (QStringList{"Disk not ready. Check drive.", "Drive not ready."}));
        // What was found before stays, and it is the share's.
        const QStringList found = listEntries(w.List1);
        EXPECT_FALSE(found.isEmpty());
        EXPECT_LT(found.size(), 9);
        for (const QString& entry : found)
            EXPECT_TRUE(entry.startsWith(QStringLiteral("-->D:\\"))) << entry.toStdString();
        EXPECT_TRUE(w.FindBut.enabled());
        // The window answered while it waited for the share.
        EXPECT_GT(platform::waitingPassesSoFar(), passes);
    }
}

// Found files of a share that has stopped since: the file information, a
// Launch, a Delete and a drag or copy each give up on it within the
// probe's time, and nothing is done to the files.
TEST_F(StoppedShare, NoActionOnFilesFoundThereWaitsForIt)
{
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/share"}});
    platform::setDriveProbeTimeout(ShortWait);
    const ScopedThreads onThreads(1);
    Scoutly w;
    findFiles(w, QStringLiteral("D:\\a"));
    ASSERT_EQ(listEntries(w.List1).size(), 3);
    share().stop();
    boxes.clear();

    w.List1.setListIndex(0);
    ClickFoundFile(w);
    EXPECT_EQ(boxTexts(boxes), QStringList{"Drive not ready."});
    boxes.clear();

    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    FileAction(w, QStringLiteral("Launch"));
    platform::setShellObserver({});
    EXPECT_TRUE(opened.isEmpty()) << "launched: " << opened.join(u' ').toStdString();
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();

    FileAction(w, QStringLiteral("Delete"));
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].text, QStringLiteral("These files could not be deleted:\n") +
                                         w.List1.list(w.List1.listIndex()).mid(3) +
                                         QStringLiteral(": drive not ready"));

    const std::unique_ptr<QMimeData> dragged = FoundFilesData(w);
    EXPECT_TRUE(!dragged || dragged->urls().isEmpty());

    share().resume();
    EXPECT_EQ(listEntries(w.List1).size(), 3);
    for (const std::string file : {"one.txt", "two.txt", "three.txt"})
        EXPECT_EQ(::access((source() + "/a/" + file).c_str(), F_OK), 0) << file;
}

// A folder named on the command line that lies on a share whose server has
// gone is refused at once, in a sentence.
TEST_F(StoppedShare, AStartFolderOnItIsRefusedWithoutWaiting)
{
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/share"}});
    platform::setDriveProbeTimeout(ShortWait);
    share().stop();
    const platform::DriveTable::Folder folder =
        platform::DriveTable::instance().folderOnDrive("/media/share/a");
    EXPECT_TRUE(folder.dosPath.isEmpty());
    EXPECT_EQ(folder.error,
              QStringLiteral("The folder '/media/share/a' is on a drive that does not answer."));
}

// Where the system gives no thread for the calls on a share, they are made
// on the window's thread, as without a deadline: the share still works.
TEST_F(StoppedShare, WithoutAThreadForItsCallsAShareIsUsedAsBefore)
{
    // A share of its own, whose calls have had no thread yet.
    FuseMirror lone(home() + "/lone-source", "/media/lone");
    ASSERT_TRUE(lone.mounted());
    ::mkdir((home() + "/lone-source/inside").c_str(), 0755);
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', "/media/lone"}});
    Scoutly w;
    const platform::sys::ScopedFault noThread({platform::sys::Call::StartThread, 1, EAGAIN});
    w.Drive1.setDrive(QStringLiteral("d:"));
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("D:\\"));
    EXPECT_EQ(w.Dir1.listCount(), 1);
    EXPECT_GE(platform::sys::callCount(platform::sys::Call::StartThread), 1) << "no thread was asked for";
}

}  // namespace

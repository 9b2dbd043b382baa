// Work done ahead of the walk on other threads is a guess about the disk,
// and a user can never tell it from one thread: a change made while a box
// waits for the user, or long before the walk comes to the place, is seen as
// one thread sees it; a worker's failure, even an allocation that fails, is
// met where the walk meets that file; a worker out of descriptors leaves its
// work to the walk; the walk goes as deep as the file system does; links
// into pseudo file systems are no ordinary files; and the threads follow the
// processors the process may use.

#include "engine/read_ahead/folder_tree.h"
#include "engine/read_ahead/read_ahead.h"
#include "platform/drive/file_access.h"
#include "platform/drive/process_limits.h"
#include "platform/drive/sys_calls.h"
#include "reliability/read_ahead_probes.h"
#include "reliability/reliability_support.h"
#include "support/page_cache.h"
#include "support/window_test.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::sys::Call;

const QString NextQuestion = QStringLiteral("Find next occurrence?");

// A file's bytes written anew with its modification time put back, as
// some programs do: only its change time tells.
void rewriteKeepingTheTime(const std::string& path, const std::string& bytes)
{
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Holds the walk at its yields while it searches one file until what the
// test waits for has happened (or a generous while has passed): for the
// workers to get ahead of it.
std::function<void()> holdWhileSearching(const Scoutly& w, const QString& dosPath, std::mutex& lock,
                                         std::condition_variable& changed, std::function<bool()> done)
{
    return [&w, dosPath, &lock, &changed, done = std::move(done)] {
        if (w.SearchingTB.text() != dosPath)
            return;
        std::unique_lock held(lock);
        changed.wait_for(held, std::chrono::seconds(20), done);
    };
}

class BoundedReadAhead : public WindowTest {};

// What the walk saw of a text search: the files of its hits, in order.
struct TextRun {
    QStringList hits;
    QStringList boxes;
};

// The tree of the changes: a first hit in a, whose question is where the
// user changes the disk; later folders the workers have read by then.
void makeChangeTree(TempTree& tree)
{
    tree.file("a/1.txt", "the needle here");
    tree.file("b/gone.txt", "a needle to remove");
    tree.file("b/plain.txt", "nothing in it");
    tree.file("c/sub/deep.txt", "a needle deep down");
    tree.file("d/same.txt", "aaaaaa");
}

struct Change {
    const char* name;
    Step step;          // what a worker has done before the change is made
    const char* ahead;  // and where
    std::function<void(TempTree&)> make;
    QStringList hits;  // what the walk then shows, as one thread shows it
};

const Change Changes[] = {
    {"text added to a file searched without a hit",
     Step::Searched,
     "C:\\b\\plain.txt",
     [](TempTree& tree) { std::ofstream(tree.host("b/plain.txt"), std::ios::app) << " and a needle"; },
     {"C:\\a\\1.txt", "C:\\b\\gone.txt", "C:\\b\\plain.txt", "C:\\c\\sub\\deep.txt"}},
    {"a new file in a later folder",
     Step::Listed,
     "C:\\b",
     [](TempTree& tree) { tree.file("b/new.txt", "a new needle"); },
     {"C:\\a\\1.txt", "C:\\b\\gone.txt", "C:\\b\\new.txt", "C:\\c\\sub\\deep.txt"}},
    {"a new folder in a later folder",
     Step::Listed,
     "C:\\c",
     [](TempTree& tree) { tree.file("c/new/x.txt", "needle in a new folder"); },
     {"C:\\a\\1.txt", "C:\\b\\gone.txt", "C:\\c\\new\\x.txt", "C:\\c\\sub\\deep.txt"}},
    {"a file removed",
     Step::Searched,
     "C:\\b\\gone.txt",
     [](TempTree& tree) { std::filesystem::remove(tree.host("b/gone.txt")); },
     {"C:\\a\\1.txt", "C:\\c\\sub\\deep.txt"}},
    {"a folder removed",
     Step::Searched,
     "C:\\c\\sub\\deep.txt",
     [](TempTree& tree) { std::filesystem::remove_all(tree.host("c")); },
     {"C:\\a\\1.txt", "C:\\b\\gone.txt"}},
    {"rewritten with the same length and modification time",
     Step::Searched,
     "C:\\d\\same.txt",
     [](TempTree& tree) { rewriteKeepingTheTime(tree.host("d/same.txt"), "needle"); },
     {"C:\\a\\1.txt", "C:\\b\\gone.txt", "C:\\c\\sub\\deep.txt", "C:\\d\\same.txt"}},
};

}  // namespace

// A change made while the first question waits for the user is seen as one
// thread sees it, though the workers had read the place before.
TEST_F(BoundedReadAhead, WhatChangesWhileTheUserIsAskedIsSeenAsOnOneThread)
{
    for (const Change& change : Changes) {
        for (const int threads : {1, 4, 15}) {
            SCOPED_TRACE(std::string(change.name) + ", " + std::to_string(threads) + " threads");
            TempTree scratch;
            scratch.mapAsDrive('c');
            makeChangeTree(scratch);
            const ScopedThreads onThreads(threads);
            SeenAhead seen;
            Scoutly w;
            switchToTextMode(w);
            RunRecorder run(w);
            bool changed = false;
            run.onBox = [&](const platform::MsgBoxCall& box) {
                if (changed || box.text != NextQuestion)
                    return;
                if (threads > 1) {
                    ASSERT_TRUE(seen.waitFor(change.step, QString::fromLatin1(change.ahead)))
                        << "the workers were to read it before the user changed it";
                }
                change.make(scratch);
                changed = true;
            };
            findText(w, QStringLiteral("needle"));
            EXPECT_TRUE(changed);
            EXPECT_EQ(run.hitFiles, change.hits);
            EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
        }
    }
}

// The same for a box the user opens during the run: a click on a found file
// that is gone says so in a box, and while it waits a file is made in a
// later folder, which the name search lists as one thread does.
TEST_F(BoundedReadAhead, WhatChangesWhileAnotherBoxWaitsIsSeenAsOnOneThread)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempTree scratch;
        scratch.mapAsDrive('c');
        scratch.files({"a/1.txt", "a/2.txt", "b/3.txt", "c/4.txt"});
        const ScopedThreads onThreads(threads);
        SeenAhead seen;
        Scoutly w;
        platform::ScopedMsgBoxResponder answer([&](const platform::MsgBoxCall&) {
            scratch.file("c/5.txt", "");
            return platform::MsgBoxAnswer::OK;
        });
        bool clicked = false;
        const EveryYield atYield([&] {
            if (clicked || w.List1.listCount() != 2)
                return;
            if (threads > 1) {
                ASSERT_TRUE(seen.waitFor(Step::Listed, QStringLiteral("C:\\c")));
            }
            std::filesystem::remove(scratch.host("a/1.txt"));
            w.List1.setSelected(0, true);  // shows the file's information: there is none
            clicked = true;
        });
        const QStringList entries = findNames(w, QStringLiteral("*.*"));
        EXPECT_TRUE(clicked);
        EXPECT_EQ(entries, (QStringList{"-->C:\\a\\1.txt", "-->C:\\a\\2.txt", "-->C:\\b\\3.txt",
                                        "-->C:\\c\\4.txt", "-->C:\\c\\5.txt"}));
    }
}

// A change made long before the walk comes to the place counts, however
// young the result the workers made there: past its time a result is
// checked against the disk. No question is asked before the place, so only
// the time tells the result made there is old.
TEST_F(BoundedReadAhead, WhatChangedLongBeforeTheWalkCameIsSeen)
{
    tree.file("a/1.txt", "nothing here");
    tree.file("b/2.txt", "nothing yet");
    tree.file("c/3.txt", "a needle");
    const ScopedThreads onThreads(4);
    SeenAhead seen;
    HeldFreshnessClock clock;
    Scoutly w;
    switchToTextMode(w);
    RunRecorder run(w);
    bool changed = false;
    {
        const EveryYield atYield([&] {
            if (changed || w.SearchingTB.text() != QStringLiteral("C:\\a\\1.txt"))
                return;
            ASSERT_TRUE(seen.waitFor(Step::Searched, QStringLiteral("C:\\b\\2.txt")));
            std::ofstream(tree.host("b/2.txt"), std::ios::app) << " and a needle";
            // Long after: a second.
            clock.moveOn(std::chrono::seconds(1));
            changed = true;
        });
        findText(w, QStringLiteral("needle"));
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(run.hitFiles, (QStringList{"C:\\b\\2.txt", "C:\\c\\3.txt"}));
}

// A file a worker searched without a hit counts so only while that result
// is fresh. The folders here are old enough for their listings to hold by
// their time stamps, so the walk takes what the workers made there, and only
// the freshness of the file's own result can tell that it changed: while
// the user was asked, or long before the walk came.
TEST_F(BoundedReadAhead, AFileSearchedAheadAndChangedSinceIsSearchedAgainWhereItsFolderHolds)
{
    struct Trigger {
        const char* name;
        bool question;  // else the time
        QStringList hits;
    };
    const Trigger triggers[] = {
        {"a question", true, {"C:\\a\\1.txt", "C:\\b\\2.txt"}},
        {"a second gone by", false, {"C:\\b\\2.txt"}},
    };
    for (const Trigger& trigger : triggers) {
        for (const int threads : {2, 4}) {
            SCOPED_TRACE(std::string(trigger.name) + ", " + std::to_string(threads) + " threads");
            TempTree scratch;
            scratch.mapAsDrive('c');
            scratch.file("a/1.txt", trigger.question ? "the needle" : "nothing");
            for (const char* name : {"b/1.txt", "b/2.txt", "b/3.txt"})
                scratch.file(name, "nothing yet");
            // File systems stamp with a coarse clock: well before the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const ScopedThreads onThreads(threads);
            SeenAhead seen;
            HeldFreshnessClock clock;
            Scoutly w;
            switchToTextMode(w);
            RunRecorder run(w);
            bool changed = false;
            const auto change = [&] {
                ASSERT_TRUE(seen.waitFor(Step::Searched, QStringLiteral("C:\\b\\2.txt")));
                std::ofstream(scratch.host("b/2.txt"), std::ios::app) << " and a needle";
                if (!trigger.question)
                    clock.moveOn(std::chrono::seconds(1));
                changed = true;
            };
            run.onBox = [&](const platform::MsgBoxCall& box) {
                if (trigger.question && !changed && box.text == NextQuestion)
                    change();
            };
            {
                const EveryYield atYield([&] {
                    if (!trigger.question && !changed &&
                        w.SearchingTB.text() == QStringLiteral("C:\\a\\1.txt"))
                        change();
                });
                findText(w, QStringLiteral("needle"));
            }
            EXPECT_TRUE(changed);
            EXPECT_EQ(run.hitFiles, trigger.hits);
        }
    }
}

// A worker that runs out of descriptors (in its own table or in the
// system's) leaves that job to the walk, which meets no error a walk alone
// would not meet.
TEST_F(BoundedReadAhead, AWorkerOutOfDescriptorsLeavesItsWorkToTheWalk)
{
    tree.file("a/1.txt", "needle one");
    tree.file("a/2.txt", "needle two");
    tree.file("b/3.txt", "needle three");
    tree.file("b/c/4.txt", "needle four");
    struct Case {
        const char* name;
        Call call;
        const char* on;
        int err;
    };
    const Case cases[] = {
        {"a file to search, EMFILE", Call::OpenFile, "2.txt", EMFILE},
        {"a file to search, ENFILE", Call::OpenFile, "3.txt", ENFILE},
        {"a folder to list", Call::OpenDirectory, "c", EMFILE},
    };
    for (const Case& c : cases) {
        for (const int threads : {4, 15}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const ScopedThreads onThreads(threads);
            const platform::sys::ScopedFault fault({c.call, 0, c.err, c.on, 0, true});
            Scoutly w;
            switchToTextMode(w);
            RunRecorder run(w);
            findText(w, QStringLiteral("needle"));
            EXPECT_EQ(run.hitFiles,
                      (QStringList{"C:\\a\\1.txt", "C:\\a\\2.txt", "C:\\b\\3.txt", "C:\\b\\c\\4.txt"}));
            EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
        }
    }
}

// Where the system gives no more threads (a limit on the tasks of the user
// or of the group the program runs in), the search goes on with the workers
// it could start, or on the window's thread alone, and finds what it would.
TEST_F(BoundedReadAhead, WhereTheSystemGivesNoMoreThreadsTheSearchGoesOnWithThoseItHas)
{
    tree.file("a/1.txt", "needle one");
    tree.file("a/2.txt", "needle two");
    tree.file("b/3.txt", "needle three");
    tree.file("b/c/4.txt", "needle four");
    const auto workersNow = [] {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "scoutly-ahead")
                ++count;
        }
        return count;
    };
    for (const int refused : {1, 3}) {
        SCOPED_TRACE("the thread refused: " + std::to_string(refused));
        const ScopedThreads onThreads(6);
        const platform::sys::ScopedFault fault({Call::StartThread, refused, EAGAIN});
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        int most = 0;
        const EveryYield atYield([&] { most = std::max(most, workersNow()); });
        findText(w, QStringLiteral("needle"));
        EXPECT_EQ(run.hitFiles,
                  (QStringList{"C:\\a\\1.txt", "C:\\a\\2.txt", "C:\\b\\3.txt", "C:\\b\\c\\4.txt"}));
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
        EXPECT_LE(most, refused - 1);
    }
}

// A failing allocation on a worker ends nothing but the run, at that file:
// the hits before it are shown, then the failure is reported as one. The
// worker fails once the user went on from the last hit before that file, so
// that what it made then counts.
TEST_F(BoundedReadAhead, AnAllocationThatFailsOnAWorkerIsMetWhereTheWalkMeetsThatFile)
{
    tree.file("a/1.txt", "needle one");
    tree.file("b/2.txt", "needle two");
    // The failing file begins the next run of its folder: the walk, while it
    // waits for the worker on 2.txt, may search that run's next file itself,
    // and a worker must come to the failing one.
    for (size_t i = 1; i < engine::Segment::Size; ++i)
        tree.file("b/f" + std::to_string(100 + i) + ".txt", "nothing");
    tree.file("b/z.txt", "needle three");
    tree.file("c/4.txt", "needle four");
    struct Case {
        const char* name;
        Step step;
        const char* at;
        QStringList hits;  // and the worker fails after their questions
        // The folder of the file is listed only after the questions before
        // it: a listing made before a question is made again after it.
        const char* listedLate;
        qsizetype listedAfter;
    };
    const Case cases[] = {
        {"searching a file", Step::Searching, "C:\\b\\z.txt", {"C:\\a\\1.txt", "C:\\b\\2.txt"}, "C:\\b", 1},
        {"listing a folder",
         Step::Listing,
         "C:\\c",
         {"C:\\a\\1.txt", "C:\\b\\2.txt", "C:\\b\\z.txt"},
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedThreads onThreads(4);
        std::mutex lock;
        std::condition_variable answered;
        bool reached = false;
        qsizetype answeredSoFar = 0;
        bool failed = false;
        engine::ReadAhead::setWorkerHook([&](Step step, const QString& path) {
            if (c.listedLate && step == Step::Listing && path == QString::fromLatin1(c.listedLate)) {
                std::unique_lock held(lock);
                answered.wait_for(held, std::chrono::seconds(20),
                                  [&] { return answeredSoFar >= c.listedAfter; });
                return;
            }
            if (step != c.step || path != QString::fromLatin1(c.at))
                return;
            std::unique_lock held(lock);
            reached = true;
            answered.notify_all();
            answered.wait_for(held, std::chrono::seconds(20), [&] { return answeredSoFar == c.hits.size(); });
            failed = true;
            throw std::bad_alloc();
        });
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        // The walk is held at its last question until a worker is at the
        // place: the walk does itself what no worker has begun. (What was
        // made before an earlier question would be made again.)
        run.onBox = [&](const platform::MsgBoxCall&) {
            if (run.hitFiles.size() != c.hits.size())
                return;
            std::unique_lock held(lock);
            ASSERT_TRUE(answered.wait_for(held, std::chrono::seconds(20), [&] { return reached; }))
                << "no worker came to " << c.at;
        };
        {
            // The questions the user has gone on from, told to the workers.
            const EveryYield afterEachQuestion([&] {
                const std::lock_guard held(lock);
                if (answeredSoFar == run.hitFiles.size())
                    return;
                answeredSoFar = run.hitFiles.size();
                answered.notify_all();
            });
            findText(w, QStringLiteral("needle"));
        }
        engine::ReadAhead::setWorkerHook({});
        EXPECT_TRUE(failed);
        EXPECT_EQ(run.hitFiles, c.hits);
        const auto errors = run.boxesTitled(QStringLiteral("File Error"));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, QStringLiteral("Unexplained error occrred?"));
        EXPECT_EQ(run.boxes().back().title, QStringLiteral("File Error")) << "the last box of the run";
        expectReleased(w, true);
    }
}

// Under a limit of 40 or 64 descriptors every file is listed and every hit
// found, as on one thread. Run in a child that sets the limit for itself.
TEST_F(BoundedReadAhead, UnderALowDescriptorLimitEveryFileAndHitIsFound)
{
    constexpr const char* Variable = "SCOUTLY_TEST_DESCRIPTOR_LIMIT";
    const QByteArray limit = qgetenv(Variable);
    if (limit.isEmpty()) {
        for (const char* each : {"40", "64"}) {
            SCOPED_TRACE(std::string("limit ") + each);
            rerunInChild(Variable, QString::fromLatin1(each));
        }
        return;
    }
    const rlim_t most = static_cast<rlim_t>(limit.toInt());
    ASSERT_LT(platform::openDescriptors() + 8, most) << "the test program itself holds too many to try this";
    const struct rlimit low = {most, most};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    QStringList names;
    QStringList hits;
    for (int d = 0; d < 10; ++d) {
        for (int f = 0; f < 20; ++f) {
            const std::string relative = "d" + std::to_string(d) + "/f" + std::to_string(100 + f) + ".txt";
            tree.file(relative, f % 2 == 0 ? "a needle" : "nothing");
            const QString dos = QStringLiteral("C:\\d%1\\f%2.txt").arg(d).arg(100 + f);
            names << QStringLiteral("-->") + dos;
            if (f % 2 == 0)
                hits << dos;
        }
    }
    for (const int threads : {1, 4, 15}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        {
            Scoutly w;
            EXPECT_EQ(findNames(w, QStringLiteral("*.*")), names);
        }
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        findText(w, QStringLiteral("needle"));
        EXPECT_EQ(run.hitFiles, hits);
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    }
}

// A Stop inside a huge sparse file ends the run there, whatever the
// workers are doing in it, and nothing is held in proportion to its size.
TEST_F(BoundedReadAhead, AStopInsideAHugeSparseFileEndsTheRun)
{
    struct Case {
        const char* name;
        off_t size;
        bool onMemory;
    };
    const Case cases[] = {
        {"128 GiB on the disk", off_t{128} << 30, false},
        {"4 PiB in memory", off_t{4} << 50, true},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 4, 15}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const MemoryScratch memory;
            TempTree disk;
            const std::string root = c.onMemory ? memory.root() : disk.root();
            if (c.onMemory)
                memory.mapAsDrive('c');
            else
                disk.mapAsDrive('c');
            for (int i = 0; i < 40; ++i)
                std::ofstream(root + "/a" + std::to_string(10 + i) + ".txt") << "small";
            const int fd =
                ::open((root + "/b-huge.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            const bool made = ::ftruncate(fd, c.size) == 0;
            ::close(fd);
            if (!made) {
                ADD_FAILURE() << "this file system takes no file of that size";
                continue;
            }
            std::ofstream(root + "/c-after.txt") << "a needle";
            const ScopedThreads onThreads(threads);
            Scoutly w;
            switchToTextMode(w);
            RunRecorder run(w);
            auto now = platform::detail::Clock::now();
            platform::detail::setClock([&] { return now += std::chrono::milliseconds(1); });
            int passes = 0;
            platform::setPassHook([&] {
                if (w.SearchingTB.text() == QStringLiteral("C:\\b-huge.log") && ++passes == 3)
                    w.StopBut.click();
            });
            findText(w, QStringLiteral("needle"));
            platform::setPassHook({});
            platform::detail::setClock({});
            EXPECT_GE(passes, 3);
            EXPECT_TRUE(run.hitFiles.isEmpty()) << "the file after the huge one is never reached";
            EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
            EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\b-huge.log"));
            expectReleased(w, false);
        }
    }
}

// A worker held up past the end of its run (the end waits for it only so
// long) finishes alone afterwards, with the text it searches for still its
// own: the run's frame is gone by then.
TEST_F(BoundedReadAhead, AWorkerThatFinishesAfterTheRunStillHasTheText)
{
    tree.file("a/1.txt", "nothing");
    tree.file("b/2.txt", "a needle");
    struct Held {
        std::mutex lock;
        std::condition_variable changed;
        pid_t worker = 0;  // held up at the later file
        bool released = false;
    };
    const auto held = std::make_shared<Held>();
    const QString late = QStringLiteral("C:\\b\\2.txt");
    engine::ReadAhead::setWorkerHook([held, late](Step step, const QString& path) {
        if (step != Step::Searching || path != late)
            return;
        std::unique_lock lock(held->lock);
        held->worker = ::gettid();
        held->changed.notify_all();
        held->changed.wait(lock, [&] { return held->released; });
    });
    const ScopedThreads onThreads(4);
    {
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        // The walk goes on from the first file once a worker holds the
        // second, and is stopped while it waits for that worker, the window
        // answering meanwhile.
        const EveryYield atYield(holdWhileSearching(w, QStringLiteral("C:\\a\\1.txt"), held->lock,
                                                    held->changed, [&] { return held->worker != 0; }));
        platform::setPassHook([&] {
            const std::lock_guard lock(held->lock);
            if (held->worker != 0)
                w.StopBut.click();
        });
        findText(w, QStringLiteral("needle"));
        platform::setPassHook({});
        EXPECT_TRUE(run.hitFiles.isEmpty());
        expectReleased(w, false);
    }
    engine::ReadAhead::setWorkerHook({});
    pid_t worker = 0;
    {
        const std::lock_guard lock(held->lock);
        worker = held->worker;
        held->released = true;
        held->changed.notify_all();
    }
    ASSERT_NE(worker, 0) << "a worker was to begin the file before the walk came to it";
    // It searches the file, finds the run over and ends.
    const std::string task = "/proc/self/task/" + std::to_string(worker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(std::filesystem::exists(task)) << "the worker let go of never ended";
}

// From a disk, each file a worker reads waits for the disk. Once the first
// file of a run is found not in memory, the start of the run's other files
// is asked for at once: by the time the worker comes to the second, the
// rest are in memory or on their way, and the search finds what it would.
TEST_F(BoundedReadAhead, OnceARunsFirstFileIsNotInMemoryTheRestAreAskedForAtOnce)
{
    tree.file("a/1.txt", "nothing");
    const std::string block(64 * 1024, 'x');
    constexpr int Files = 12;
    for (int i = 1; i <= Files; ++i)
        tree.file(QStringLiteral("cold/f%1.txt").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                  i == Files ? block + " needle" : block);
    const auto hostOf = [&](int i) {
        return tree.host(QStringLiteral("cold/f%1.txt").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    };
    for (int i = 1; i <= Files; ++i) {
        if (!dropFromMemory(hostOf(i)))
            GTEST_SKIP() << "this file system keeps its files in memory";
    }
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        bool atSecond = false;
        int inMemory = -1;  // of the files after the second, when the worker came to it
    };
    const auto seen = std::make_shared<Seen>();
    const QString second = QStringLiteral("C:\\cold\\f02.txt");
    engine::ReadAhead::setWorkerHook([&, seen, second](Step step, const QString& path) {
        if (step != Step::Searching || path != second)
            return;
        // The reads asked for are made while this waits, as they would be
        // while the worker read the first file.
        int inMemory = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            inMemory = 0;
            for (int i = 3; i <= Files; ++i)
                inMemory += startInMemory(hostOf(i)) ? 1 : 0;
        } while (inMemory < Files - 2 && std::chrono::steady_clock::now() < until &&
                 (std::this_thread::sleep_for(std::chrono::milliseconds(5)), true));
        const std::lock_guard lock(seen->lock);
        seen->atSecond = true;
        seen->inMemory = inMemory;
        seen->changed.notify_all();
    });
    const ScopedThreads onThreads(4);
    {
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        // The walk waits in the first folder until a worker has come to the
        // second file of the other, so that the worker reads the run.
        const EveryYield atYield(holdWhileSearching(w, QStringLiteral("C:\\a\\1.txt"), seen->lock,
                                                    seen->changed, [&] { return seen->atSecond; }));
        findText(w, QStringLiteral("needle"));
        EXPECT_EQ(run.hitFiles, QStringList{QStringLiteral("C:\\cold\\f12.txt")});
    }
    engine::ReadAhead::setWorkerHook({});
    const std::lock_guard lock(seen->lock);
    ASSERT_TRUE(seen->atSecond) << "a worker was to read the run";
    EXPECT_EQ(seen->inMemory, Files - 2);
}

// While a worker is on a file the walk has come to, the walk searches the
// rest of that worker's run itself rather than only wait, and what it finds
// there is shown at each file's turn: the worker, let go, finds the files
// begun and searches none of them again.
TEST_F(BoundedReadAhead, WhileAWorkerIsOnAFileTheWalkSearchesTheRestOfItsRun)
{
    tree.file("a/1.txt", "nothing");
    tree.file("run/f1.txt", "nothing");
    tree.file("run/f2.txt", "a needle");
    tree.file("run/f3.txt", "nothing");
    tree.file("run/f4.txt", "needle again");
    const QString first = QStringLiteral("C:\\run\\f1.txt");
    HeldWorker held(Step::Searching, first);
    const ScopedThreads onThreads(2);
    {
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        const WalkBesideAHeldWorker beside(w, held, QStringLiteral("C:\\a\\1.txt"), first);
        findText(w, QStringLiteral("needle"));
        EXPECT_EQ(run.hitFiles,
                  (QStringList{QStringLiteral("C:\\run\\f2.txt"), QStringLiteral("C:\\run\\f4.txt")}));
    }
    ASSERT_TRUE(held.there()) << "a worker was to hold the run's first file";
    for (const char* name : {"f2", "f3", "f4"}) {
        EXPECT_FALSE(held.came(QStringLiteral("C:\\run\\%1.txt").arg(QLatin1String(name))))
            << name << ": the walk was to search it while it waited";
    }
}

// A large file the walk began while it waited is left for its turn once the
// worker it waited for is done, and is searched whole there all the same.
TEST_F(BoundedReadAhead, ALargeFileBegunWhileTheWalkWaitedIsStillSearchedWhole)
{
    tree.file("a/1.txt", "nothing");
    tree.file("run/f1.txt", "nothing");
    tree.file("run/f3.txt", "nothing");
    {
        // Mostly a hole, read fast, with the text at its very end.
        const std::string path = tree.host("run/f2.txt");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        constexpr off_t Size = off_t{256} << 20;
        ASSERT_EQ(::ftruncate(fd, Size), 0);
        ASSERT_EQ(::pwrite(fd, "needle", 6, Size - 6), 6);
        ::close(fd);
    }
    HeldWorker held(Step::Searching, QStringLiteral("C:\\run\\f1.txt"));
    const ScopedThreads onThreads(2);
    {
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        const EveryYield atYield([&] {
            if (w.SearchingTB.text() == QStringLiteral("C:\\a\\1.txt"))
                held.waitUntilThere();
        });
        // Let go in the first pass of the walk's search of the large file.
        platform::setPassHook([&] {
            if (held.there())
                held.release();
        });
        findText(w, QStringLiteral("needle"));
        platform::setPassHook({});
        EXPECT_EQ(run.hitFiles, QStringList{QStringLiteral("C:\\run\\f2.txt")});
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    }
}

// A worker lists a folder's subdirectories together. When the walk lets go
// of them while the worker is still listing one (it found their parent
// changed since it was read), and the run ends before the worker has done
// the next one, each folder it made is freed once, not once at the
// handover and again when the rest is left undone.
TEST_F(BoundedReadAhead, SiblingsLetGoOfWhileListedAreFreedOnce)
{
    tree.file("top.txt", "x");
    tree.file("p/c/x/f.txt", "x");
    tree.file("p/d/g.txt", "x");
    struct Held {
        std::mutex lock;
        std::condition_variable changed;
        pid_t worker = 0;
        bool atC = false, releaseC = false, atD = false, releaseD = false;
    };
    const auto held = std::make_shared<Held>();
    engine::ReadAhead::setWorkerHook([held](Step step, const QString& path) {
        if (step != Step::Listing)
            return;
        const bool c = path == QStringLiteral("C:\\p\\c");
        if (!c && path != QStringLiteral("C:\\p\\d"))
            return;
        std::unique_lock lock(held->lock);
        held->worker = ::gettid();
        (c ? held->atC : held->atD) = true;
        held->changed.notify_all();
        held->changed.wait(lock, [&] { return c ? held->releaseC : held->releaseD; });
    });
    HeldFreshnessClock clock;
    const ScopedThreads onThreads(2);  // one worker: it takes c and d together
    bool replaced = false;
    bool stopped = false;
    {
        Scoutly w;
        RunRecorder run(w);
        const EveryYield atYield([&] {
            std::unique_lock lock(held->lock);
            if (!replaced && w.SearchingTB.text() == QStringLiteral("C:\\")) {
                // The worker is inside c; p changes, long after it was read.
                ASSERT_TRUE(
                    held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return held->atC; }));
                tree.file("p/new.txt", "x");
                clock.moveOn(std::chrono::seconds(1));
                replaced = true;
            } else if (replaced && !stopped && w.SearchingTB.text() == QStringLiteral("C:\\p")) {
                // The walk has made p again and let go of c and d: the worker
                // hands c over, goes on to d, and the run is stopped there.
                held->releaseC = true;
                held->changed.notify_all();
                ASSERT_TRUE(
                    held->changed.wait_for(lock, std::chrono::seconds(20), [&] { return held->atD; }));
                stopped = true;
                w.StopBut.click();
            }
        });
        findNames(w, QStringLiteral("*.*"));
    }
    engine::ReadAhead::setWorkerHook({});
    pid_t worker = 0;
    {
        const std::lock_guard lock(held->lock);
        worker = held->worker;
        held->releaseC = held->releaseD = true;
        held->changed.notify_all();
    }
    ASSERT_TRUE(stopped) << "the walk was to let go of c and d while the worker listed them";
    // It finds the run over inside d and ends; a folder freed twice would
    // end the program here.
    const std::string task = "/proc/self/task/" + std::to_string(worker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(std::filesystem::exists(task)) << "the worker let go of never ended";
}

// While the walk waits for a worker's listing it lists the folder's later
// siblings itself, from the folder they are in. Where that folder cannot be
// had any more (renamed away since it was listed), none is listed there:
// the walk meets each sibling as it would alone, with no error for it.
TEST_F(BoundedReadAhead, SiblingsOfAFolderGoneWhileTheWalkWaitedAreMetAsAlone)
{
    tree.file("top.txt", "x");
    tree.file("p/x/1.txt", "x");
    tree.file("p/y/2.txt", "x");
    HeldWorker held(Step::Listing, QStringLiteral("C:\\p\\x"), true);
    // Everything listed ahead stays fresh: the walk opens p only to list
    // ahead in it.
    const HeldFreshnessClock clock;
    const ScopedThreads onThreads(2);  // one worker: it takes x and y together
    bool moved = false;
    {
        Scoutly w;
        RunRecorder run(w);
        const EveryYield atYield([&] {
            if (!moved && w.SearchingTB.text() == QStringLiteral("C:\\p")) {
                ASSERT_TRUE(held.waitUntilThere());
                ASSERT_EQ(::rename(tree.host("p").c_str(), tree.host("q").c_str()), 0);
                moved = true;
            }
        });
        // The worker is let go once the walk waits for it.
        platform::setPassHook([&] {
            if (moved)
                held.release();
        });
        const QStringList entries = findNames(w, QStringLiteral("*.*"));
        platform::setPassHook({});
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
        EXPECT_TRUE(entries.contains(QStringLiteral("-->C:\\top.txt"))) << entries.join(u' ').toStdString();
    }
    EXPECT_TRUE(moved) << "the walk was to come to p while a worker listed x";
}

// A chain of directories deeper than the process may hold descriptors is
// walked to its end, on one thread and on several: the walk keeps its
// levels on a stack of its own and lets go of the descriptors of those
// furthest up.
TEST_F(BoundedReadAhead, AChainDeeperThanTheDescriptorLimitIsWalkedToItsEnd)
{
    const size_t depth = std::min<size_t>(20000, platform::descriptorLimit() + 100);
    std::vector<std::string> names(depth, "d");
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    const DirectoryChain chain(scratch.root(), names, {{depth, "bottom.txt", "the needle at the bottom"}});
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        {
            Scoutly w;
            EXPECT_TRUE(findNames(w, QStringLiteral("*.TXT")) ==
                        QStringList{QStringLiteral("-->") + chain.dosFile({depth, "bottom.txt", ""})});
            EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'|').left(200).toStdString();
        }
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        findText(w, QStringLiteral("needle"));
        // Compared without printing a path of tens of thousands of names.
        EXPECT_TRUE(run.hitFiles == QStringList{chain.dosFile({depth, "bottom.txt", ""})})
            << run.hitFiles.size() << " hits";
        for (const platform::MsgBoxCall& box : run.boxesTitled(QStringLiteral("File Error")))
            ADD_FAILURE() << box.text.toStdString();
    }
}

// Ten thousand directories deep the walk holds each name once: its memory
// grows with the depth, not with the square of it.
TEST_F(BoundedReadAhead, ADeepChainCostsMemoryInProportionToItsDepth)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the address sanitizer keeps freed blocks and their shadow resident; the plain build checks this";
#endif
    constexpr size_t Depth = 10000;
    std::vector<std::string> names(Depth, "directory");
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    const DirectoryChain chain(scratch.root(), names, {{Depth, "bottom.txt", "x"}});
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        Scoutly w;
        // What the allocator holds, sampled at every yield (one a level).
        const HeapGrowthAtYields heap;
        EXPECT_EQ(findNames(w, QStringLiteral("*.TXT")).size(), 1);
        // A folder a level takes 8 to 13 megabytes in all. A path of every
        // level would be 10,000 x 5,000 characters on average: a hundred
        // megabytes.
        EXPECT_LT(heap.most(), int64_t{40} << 20);
    }
}

// Folders the walk is done with are freed as the run goes on, also when
// the workers are never idle: a wide tree costs no more at its end than at
// its start.
TEST_F(BoundedReadAhead, FoldersDoneWithAreFreedWhileTheWorkersAreBusy)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the address sanitizer keeps freed blocks and their shadow resident; the plain build checks this";
#endif
    constexpr int Folders = 8000;
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    for (int i = 0; i < Folders; ++i) {
        const std::string folder = scratch.host("d" + std::to_string(i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const char* name : {"/a.txt", "/b.txt"}) {
            const int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "some text", 9), 9);
            ::close(fd);
        }
    }
    // Two threads: one worker, the walk seldom far behind it.
    const ScopedThreads onThreads(2);
    Scoutly w;
    switchToTextMode(w);
    RunRecorder run(w);
    const HeapGrowthAtYields heap;
    findText(w, QStringLiteral("absent"));
    EXPECT_TRUE(run.hitFiles.isEmpty());
    // The top folder's listing of 8,000 folders and the bounded work ahead
    // take a few megabytes. Each folder kept to the end would be several
    // kilobytes: tens of megabytes in all.
    EXPECT_LT(heap.most(), int64_t{12} << 20);
}

// A link to a file of /proc or /sys is no ordinary file of a drive: it is
// neither listed nor searched, as a device is not.
TEST_F(BoundedReadAhead, LinksIntoPseudoFileSystemsAreNeitherListedNorSearched)
{
    const ScopedEnvironment probe("SCOUTLY_TEST_PROBE", "probe-text-in-the-environment");
    tree.file("plain.txt", "probe-text-in-the-environment");
    tree.symlink("/proc/self/environ", "environ.txt");
    tree.symlink("/proc/self/mem", "mem.txt");
    if (std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
        tree.symlink("/sys/kernel/mm/transparent_hugepage/enabled", "sys.txt");
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        {
            Scoutly w;
            EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\plain.txt"});
        }
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        findText(w, QStringLiteral("probe-text-in-the-environment"));
        EXPECT_EQ(run.hitFiles, QStringList{"C:\\plain.txt"});
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    }
}

// The file of a hit written over with its modification time put back is no
// longer the file that was read: Delete refuses it and keeps it.
TEST_F(BoundedReadAhead, AHitWrittenOverWithItsTimePutBackIsNotDeleted)
{
    tree.file("a.txt", "alpha");
    Scoutly w;
    switchToTextMode(w);
    {
        platform::ScopedMsgBoxResponder decline(
            [](const platform::MsgBoxCall&) { return platform::MsgBoxAnswer::No; });
        findText(w, QStringLiteral("alpha"));
    }
    ASSERT_EQ(w.FoundTextPath, QStringLiteral("C:\\a.txt"));
    rewriteKeepingTheTime(tree.host("a.txt"), "omega");
    platform::ScopedMsgBoxResponder answers;
    w.DeleteBut.click();  // Yes
    EXPECT_EQ(boxTexts(answers),
              (QStringList{"Are you sure want to delete these files?", "File not found.\nC:\\a.txt"}));
    std::ifstream in(tree.host("a.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "omega");
}

// A search runs on the processors the process may use, not on the
// machine's; SCOUTLY_THREADS still says otherwise.
TEST_F(BoundedReadAhead, ThreadsFollowTheProcessorsTheProcessMayUse)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one processor only";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    const ScopedEnvironment unset("SCOUTLY_THREADS", QByteArray());
    const int onTwo = engine::searchThreads();
    int onThree = 0;
    {
        const ScopedThreads three(3);
        onThree = engine::searchThreads();
    }
    ::sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(onTwo, 2);
    EXPECT_EQ(onThree, 3);
}

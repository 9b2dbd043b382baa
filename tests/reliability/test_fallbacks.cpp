// Where the system refuses what the workers would use (a table of their own
// and the calls that copy into it, openat2), the search finds exactly what
// it finds on one thread: each refusal forced through the fault seam, under
// low descriptor limits and the usual one, and openat2 refused for real by
// a seccomp filter, as the profiles of some containers refuse it. Workers
// that share the process's table stay within their share of it, and so does
// the walk, which leaves them theirs; a worker checks every directory it
// reaches against the one that was found.

#include "engine/read_ahead/read_ahead.h"
#include "engine/read_ahead/worker_directories.h"
#include "engine/text/file_search.h"
#include "platform/drive/descriptor_table.h"
#include "platform/drive/directory.h"
#include "platform/drive/file_identity.h"
#include "platform/drive/process_limits.h"
#include "platform/drive/sys_calls.h"
#include "platform/window/events.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace sys = platform::sys;
using platform::sys::Call;
using Step = engine::ReadAhead::WorkerStep;

// What the user sees of a run: List1 at its end, the file of each hit at
// its question, and every box.
struct Found {
    QStringList entries;
    QStringList hits;
    QStringList boxes;
};

// The first place where one list differs from another, for a message
// that does not print thousands of entries.
std::string firstDifference(const QStringList& seen, const QStringList& expected)
{
    qsizetype i = 0;
    while (i < seen.size() && i < expected.size() && seen[i] == expected[i])
        ++i;
    if (i == seen.size() && i == expected.size())
        return {};
    const auto at = [i](const QStringList& list) {
        return i < list.size() ? "\"" + list[i].toStdString() + "\"" : std::string("nothing");
    };
    return "at " + std::to_string(i) + " of " + std::to_string(seen.size()) + " (expected " +
           std::to_string(expected.size()) + "): " + at(seen) + " where " + at(expected) + " was expected";
}

// What a run found is what the reference found, or the first difference of
// each part is named.
void expectSame(const Found& found, const Found& reference)
{
    EXPECT_EQ(firstDifference(found.entries, reference.entries), "") << "List1";
    EXPECT_EQ(firstDifference(found.hits, reference.hits), "") << "the hits";
    EXPECT_EQ(firstDifference(found.boxes, reference.boxes), "") << "the boxes";
}

enum class Mode { Names, Text };

// A read-ahead of the test's own making, with settings Find does not
// choose (workers that share the process's table, or more of them than
// there are processors). Find, told to run on one thread, makes none of
// its own and uses the one it finds on the window for the run; it takes it
// away again at the end.
class TestReadAhead {
public:
    TestReadAhead(int workers, bool ownTables) : m_workers(workers), m_ownTables(ownTables) {}

    void install(Scoutly& w)
    {
        // The threads started for it are counted from here.
        sys::resetCounts();
        m_threadsBefore = threadsOfTheProcess();
        engine::ReadAhead::Settings settings;
        settings.workers = m_workers;
        settings.textMode = !w.FilesOpt.value();
        settings.wildcard = settings.textMode ? QStringLiteral("*.*") : w.SpecTB.text();
        if (settings.textMode)
            settings.searcher = std::make_shared<engine::FileSearcher>(w.SpecTB.text().toUtf8());
        settings.matchCase = w.MatchCaseCB.value();
        settings.userWaits = platform::userWaits;
        settings.keepAnswering = platform::keepResponsive;
        settings.ownDescriptorTables = m_ownTables;
        m_ahead.emplace(std::move(settings));
        w.Dir2.setSource(&*m_ahead);
        w.readAhead = &*m_ahead;
    }

    // Waits until every worker has been started and those that share the
    // process's table past the places its share has have ended, as they do
    // at once; false when some were still there after a generous while.
    bool onlyWorkersWithAPlaceRemain() const
    {
        const size_t places = m_ahead->descriptorsInProcessTable() / engine::WorkerDirectories::MostShared;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (sys::callCount(Call::StartThread) >= m_workers &&
                threadsOfTheProcess() <= m_threadsBefore + places)
                return true;
            std::this_thread::yield();
        }
        return false;
    }

private:
    static size_t threadsOfTheProcess()
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }

    const ScopedThreads m_oneThread{1};
    const int m_workers;
    const bool m_ownTables;
    std::optional<engine::ReadAhead> m_ahead;
    size_t m_threadsBefore = 0;
};

// The folder a search starts in when it is not the drive's root: one the
// window opens by a lookup of its names.
const QString Below = QStringLiteral("C:\\d2\\sub");

// A search as the user starts it, from C:\ or from a folder below it:
// every name, or "needle". ahead: a read-ahead of the test's in place of
// Find's own.
Found search(Mode mode, TestReadAhead* ahead = nullptr, const std::function<void(Scoutly&)>& atYield = {},
             const QString& start = {})
{
    Scoutly w;
    if (!start.isEmpty())
        w.Dir1.setPath(start);
    if (mode == Mode::Text)
        switchToTextMode(w);
    RunRecorder run(w);
    w.SpecTB.setText(mode == Mode::Names ? QStringLiteral("*.*") : QStringLiteral("needle"));
    if (ahead)
        ahead->install(w);
    {
        const EveryYield yields([&] {
            if (atYield)
                atYield(w);
        });
        w.FindBut.click();
    }
    Found found{listEntries(w.List1), run.hitFiles, {}};
    for (const platform::MsgBoxCall& box : run.boxes())
        found.boxes << box.title + QStringLiteral(": ") + box.text;
    return found;
}

// Folders of two runs of files each, half of them hits, folders three deep
// (a worker reaches them in lookups of several names), a link to a folder
// (never entered) and one to a file (searched as the file).
void makeTree(TempTree& tree, int folders = 6)
{
    tree.file("top.txt", "a needle at the top");
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < 40; ++f) {
            tree.file("d" + std::to_string(d) + "/f" + std::to_string(100 + f) + ".txt",
                      f % 2 == 0 ? "a needle" : "nothing");
        }
    }
    tree.file("d2/sub/deeper/deepest/x.txt", "a needle deep down");
    tree.file("d2/sub/deeper/y.txt", "nothing");
    tree.symlink("../d1", "d3/to-d1");
    tree.symlink("../top.txt", "d4/top-link.txt");
}

// What one thread finds, with nothing refused.
struct OneThread {
    Found names;
    Found text;
    Found namesBelow;  // from Below
};

OneThread whatOneThreadFinds()
{
    const ScopedThreads oneThread(1);
    return {search(Mode::Names), search(Mode::Text), search(Mode::Names, nullptr, {}, Below)};
}

// Each search of whatOneThreadFinds() finds what one thread found.
void expectWhatOneThreadFinds(const OneThread& reference)
{
    expectSame(search(Mode::Names), reference.names);
    expectSame(search(Mode::Text), reference.text);
    expectSame(search(Mode::Names, nullptr, {}, Below), reference.namesBelow);
}

// Runs body under the usual descriptor limit (given 0) and under each limit
// given, each in a child that runs the current test again and sets the
// limit for itself. The children come last: a child started by this
// process leaves a ThreadSanitizer build unable to follow the parent's
// threads from then on.
void underLimits(const char* variable, std::initializer_list<const char*> limits,
                 const std::function<void(size_t limit)>& body)
{
    const QByteArray limit = qgetenv(variable);
    if (!limit.isEmpty()) {
        const rlim_t most = static_cast<rlim_t>(limit.toInt());
        ASSERT_LT(platform::openDescriptors() + 8, most)
            << "the test program itself holds too many to try this";
        const struct rlimit low = {most, most};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        body(static_cast<size_t>(most));
        return;
    }
    if (body)
        body(0);
    for (const char* each : limits) {
        SCOPED_TRACE(std::string("limit ") + each);
        rerunInChild(variable, QString::fromLatin1(each));
    }
}

sys::FaultPlan inOwnTables(sys::FaultPlan plan)
{
    plan.inOwnTablesOnly = true;
    return plan;
}

struct Fallback {
    const char* name;
    sys::FaultPlan plan;
};

const Fallback Refusals[] = {
    // The workers share the process's table.
    {"close_range refused", sys::FaultPlan::fromNthOn(Call::CloseRange, 1, EPERM)},
    {"close_range missing", sys::FaultPlan::fromNthOn(Call::CloseRange, 1, ENOSYS)},
    {"pidfd_open refused", sys::FaultPlan::fromNthOn(Call::PidfdOpen, 1, EPERM)},
    {"pidfd_getfd refused", sys::FaultPlan::fromNthOn(Call::PidfdGetfd, 1, EPERM)},
    // A table of their own, cut off from the window's: they do nothing.
    {"pidfd_open refused once the table is the worker's own",
     inOwnTables(sys::FaultPlan::fromNthOn(Call::PidfdOpen, 1, EPERM))},
    // A table of their own into which no copy can be had: every folder is
    // left to the walk.
    {"pidfd_getfd refused once the table is the worker's own",
     inOwnTables(sys::FaultPlan::fromNthOn(Call::PidfdGetfd, 1, EPERM))},
    // Every lookup one name at a time.
    {"openat2 refused", sys::FaultPlan::fromNthOn(Call::Openat2, 1, EPERM)},
    {"openat2 missing", sys::FaultPlan::fromNthOn(Call::Openat2, 1, ENOSYS)},
};

class Fallbacks : public WindowTest {};

}  // namespace

// Whichever call the system refuses, a names and a text search on 4 and on
// 15 threads find exactly what one thread finds with nothing refused: under
// the usual descriptor limit, and under limits of 40 and 64.
TEST_F(Fallbacks, EachFallbackFindsWhatOneThreadFinds)
{
    underLimits("SCOUTLY_TEST_FALLBACK_LIMIT", {"40", "64"}, [&](size_t) {
        makeTree(tree);
        const OneThread reference = whatOneThreadFinds();
        ASSERT_EQ(reference.text.hits.size(), 6 * 20 + 3);
        ASSERT_EQ(reference.namesBelow.entries.size(), 2);
        for (const Fallback& fallback : Refusals) {
            for (const int threads : {4, 15}) {
                SCOPED_TRACE(std::string(fallback.name) + ", " + std::to_string(threads) + " threads");
                const ScopedThreads onThreads(threads);
                const sys::ScopedFault fault(fallback.plan);
                expectWhatOneThreadFinds(reference);
                EXPECT_GT(sys::callCount(fallback.plan.call), 0) << "the refused call was never made";
            }
        }
    });
}

namespace {

#if defined(__x86_64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t ThisArchitecture = 0;  // no filter is written for it here
#endif

// Has the system refuse the given calls with err to every thread of the
// process from now on, as a container's seccomp profile does: a filter of
// the process's own, for which it needs no privilege, only to give up
// gaining any (PR_SET_NO_NEW_PRIVS). An empty text, or why it could not.
std::string refuseSystemCalls(const std::vector<long>& calls, int err)
{
    if (ThisArchitecture == 0)
        return "no filter for this architecture";
    std::vector<sock_filter> filter;
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Each refused call jumps over the others and the allowing return to
    // the refusing one.
    for (size_t i = 0; i < calls.size(); ++i) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(calls[i]),
                                  static_cast<uint8_t>(calls.size() - i), 0));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(err) & SECCOMP_RET_DATA)));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
    // Every thread at once: Qt's and any the test started are refused too.
    const long synced = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
    if (synced != 0)
        return "seccomp: " +
               std::string(synced < 0 ? std::strerror(errno) : "a thread could not take the filter");
    return {};
}

// Whether openat2 itself is refused now with err.
bool openat2RefusedWith(int err)
{
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    errno = 0;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd >= 0)
        ::close(static_cast<int>(fd));
    return fd < 0 && errno == err;
}

struct Sandbox {
    const char* name;
    std::vector<long> refused;
    int err;
};

const Sandbox Sandboxes[] = {
    {"openat2 refused with EPERM", {SYS_openat2}, EPERM},
    {"openat2 refused with ENOSYS", {SYS_openat2}, ENOSYS},
    // What a kernel before pidfd_open shows: no table of the workers' own.
    {"an older kernel", {SYS_openat2, SYS_close_range, SYS_pidfd_open, SYS_pidfd_getfd}, ENOSYS},
};

}  // namespace

// Under a seccomp filter that refuses openat2, as some container profiles
// do, a names and a text search, on one thread and on several, find what
// they find without it. Each filter is set in a child of its own, for the
// filter holds until the process ends.
TEST_F(Fallbacks, UnderASandboxThatRefusesOpenat2EverySearchFindsWhatItFindsWithout)
{
    constexpr const char* Variable = "SCOUTLY_TEST_SANDBOX";
    const QByteArray which = qgetenv(Variable);
    if (which.isEmpty()) {
        for (size_t i = 0; i < std::size(Sandboxes); ++i) {
            SCOPED_TRACE(Sandboxes[i].name);
            rerunInChild(Variable, QString::number(i));
        }
        return;
    }
    const Sandbox& sandbox = Sandboxes[which.toUInt()];
    makeTree(tree);
    const OneThread without = whatOneThreadFinds();
    ASSERT_EQ(without.text.hits.size(), 6 * 20 + 3);
    ASSERT_EQ(without.namesBelow.entries.size(), 2);
    const std::string refusal = refuseSystemCalls(sandbox.refused, sandbox.err);
    ASSERT_EQ(refusal, "") << "the filter could not be set";
    ASSERT_TRUE(openat2RefusedWith(sandbox.err)) << "the filter does not refuse openat2";
    for (const int threads : {1, 4, 15}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        expectWhatOneThreadFinds(without);
    }
}

namespace {

// The workers that did anything in the runs of its lifetime, told apart by
// their threads.
class WorkersAtWork {
public:
    WorkersAtWork()
    {
        engine::ReadAhead::setWorkerHook([this](Step, const QString&) {
            const std::lock_guard lock(m_lock);
            m_threads.insert(::gettid());
            m_changed.notify_all();
        });
    }
    ~WorkersAtWork() { engine::ReadAhead::setWorkerHook({}); }
    WorkersAtWork(const WorkersAtWork&) = delete;
    WorkersAtWork& operator=(const WorkersAtWork&) = delete;

    size_t count() const
    {
        const std::lock_guard lock(m_lock);
        return m_threads.size();
    }
    // Waits until a worker has done something; false when none did within
    // a generous while.
    bool waitForOne()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return !m_threads.empty(); });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<pid_t> m_threads;
};

// How the workers come to share the process's table: the read-ahead's
// settings say so, or the system refuses them one of their own.
enum class Sharing { BySettings, CloseRangeRefused };

const char* nameOf(Sharing sharing)
{
    return sharing == Sharing::BySettings ? "shared by the settings" : "close_range refused";
}

// A search with workers that share the process's table, as sharing says;
// share is given the most the read-ahead said they might hold there, at any
// yield, and held the most directories the walk held. atFirstYield runs
// at the walk's first yield, once.
// onlyThoseWithAPlace, where the settings make them share: given whether,
// at the first yield, only the workers with a place in the share were left.
Found searchSharing(Mode mode, Sharing sharing, int workers, size_t& share, size_t& held,
                    const std::function<void()>& atFirstYield = {}, bool* onlyThoseWithAPlace = nullptr)
{
    bool first = true;
    std::optional<TestReadAhead> ahead;
    std::optional<ScopedThreads> threads;
    std::optional<sys::ScopedFault> refused;
    if (sharing == Sharing::BySettings) {
        ahead.emplace(workers, false);
    } else {
        threads.emplace(workers + 1);
        refused.emplace(sys::FaultPlan::fromNthOn(Call::CloseRange, 1, EPERM));
    }
    return search(mode, ahead ? &*ahead : nullptr, [&](Scoutly& w) {
        if (std::exchange(first, false)) {
            if (onlyThoseWithAPlace && ahead)
                *onlyThoseWithAPlace = ahead->onlyWorkersWithAPlaceRemain();
            if (atFirstYield)
                atFirstYield();
        }
        held = std::max(held, platform::Directory::heldCount());
        if (w.readAhead)
            share = std::max(share, w.readAhead->descriptorsInProcessTable());
    });
}

}  // namespace

// Workers that share the process's table (its settings say so, or the
// system gives them none of their own) together take at most half of what
// is free in it, and only as many of them work as that share has places
// for: under limits of 40 and 64 none, so that the walk is never short of
// descriptors; under the usual limit they read ahead. Either way the search
// finds what one thread finds.
TEST_F(Fallbacks, WorkersSharingTheProcesssTableKeepWithinHalfOfWhatIsFree)
{
    underLimits("SCOUTLY_TEST_SHARING_LIMIT", {"40", "64", "256"}, [&](size_t limit) {
        makeTree(tree);
        const OneThread reference = whatOneThreadFinds();
        for (const Sharing sharing : {Sharing::BySettings, Sharing::CloseRangeRefused}) {
            for (const int workers : {14, 63}) {
                SCOPED_TRACE(std::string(nameOf(sharing)) + ", " + std::to_string(workers) + " workers");
                for (const Mode mode : {Mode::Names, Mode::Text}) {
                    WorkersAtWork atWork;
                    size_t share = 0;
                    size_t held = 0;
                    bool aWorkerWorked = false;
                    // Under the usual limit the walk waits at its first yield
                    // for a worker to be at work in the process's table.
                    const auto waitForAWorker = [&] { aWorkerWorked = atWork.waitForOne(); };
                    bool onlyThoseWithAPlace = false;
                    const size_t free = platform::descriptorLimit() - platform::openDescriptors();
                    expectSame(searchSharing(mode, sharing, workers, share, held,
                                             limit == 0 ? std::function<void()>(waitForAWorker) : nullptr,
                                             &onlyThoseWithAPlace),
                               mode == Mode::Names ? reference.names : reference.text);
                    if (sharing == Sharing::BySettings) {
                        EXPECT_TRUE(onlyThoseWithAPlace) << "workers past the share's places went on";
                    }
                    EXPECT_LE(share, free / 2) << "more than half of what was free, " << free;
                    EXPECT_LE(atWork.count(), share / engine::WorkerDirectories::MostShared)
                        << "more workers worked than the share has places for";
                    if (limit == 0) {
                        EXPECT_TRUE(aWorkerWorked) << "no worker read ahead in the process's table";
                    }
                }
            }
        }
    });
}

namespace {

// A walk down a chain of folders deeper than the descriptor limit, alone,
// with workers sharing the process's table, and with workers in tables of
// their own.
void walkDownAChainDeeperThanTheLimit()
{
    constexpr size_t Depth = 400;
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    const DirectoryChain chain(scratch.root(), std::vector<std::string>(Depth, "d"),
                               {{Depth, "bottom.txt", "x"}});
    size_t alone = 0;
    Found reference;
    {
        const ScopedThreads oneThread(1);
        reference = search(Mode::Names, nullptr,
                           [&](Scoutly&) { alone = std::max(alone, platform::Directory::heldCount()); });
    }
    ASSERT_EQ(reference.entries,
              QStringList{QStringLiteral("-->") + chain.dosFile({Depth, "bottom.txt", ""})});
    ASSERT_LT(alone, Depth) << "the chain is to be deeper than the walk may hold";
    for (const Sharing sharing : {Sharing::BySettings, Sharing::CloseRangeRefused}) {
        SCOPED_TRACE(nameOf(sharing));
        size_t share = 0;
        size_t held = 0;
        expectSame(searchSharing(Mode::Names, sharing, 14, share, held), reference);
        EXPECT_GE(share, engine::WorkerDirectories::MostShared) << "no room was left for any worker";
        // A couple may have been held elsewhere when either walk began.
        EXPECT_LE(held + share, alone + 2) << "held " << held << ", alone " << alone;
    }
    const ScopedThreads ownTables(15);
    size_t share = 0;
    size_t held = 0;
    expectSame(search(Mode::Names, nullptr,
                      [&](Scoutly& w) {
                          held = std::max(held, platform::Directory::heldCount());
                          share = std::max(share, w.readAhead ? w.readAhead->descriptorsInProcessTable() : 0);
                      }),
               reference);
    EXPECT_LE(held, alone + 2);
}

}  // namespace

// The walk leaves the workers that share the process's table their share
// of it: down a chain deeper than the limit it holds fewer directories than
// it holds alone, by at least what the workers may hold. With tables of
// their own they hold nothing there, and the walk keeps as many as alone.
TEST_F(Fallbacks, TheWalkLeavesTheWorkersSharingTheTableTheirShare)
{
    underLimits("SCOUTLY_TEST_WALK_SHARE_LIMIT", {"256"}, [&](size_t limit) {
        // Under the usual limit no chain is deeper than the walk may hold.
        if (limit != 0)
            walkDownAChainDeeperThanTheLimit();
    });
}

// A worker whose table is its own but cut off from the window's (the
// handle to copy through refused once the table was made) can reach no
// folder: it does nothing, and it holds nothing in the process's table
// either, so the read-ahead counts no share there for it. The search finds
// what one thread finds.
TEST_F(Fallbacks, AWorkerCutOffFromTheWindowsTableDoesNothingAndTakesNoShare)
{
    makeTree(tree);
    const OneThread reference = whatOneThreadFinds();
    constexpr int Workers = 3;
    const ScopedThreads onThreads(Workers + 1);
    for (const Mode mode : {Mode::Names, Mode::Text}) {
        const sys::ScopedFault cutOff(inOwnTables(sys::FaultPlan::fromNthOn(Call::PidfdOpen, 1, EPERM)));
        const WorkersAtWork atWork;
        bool waited = false;
        bool allCutOff = false;
        const Found found = search(mode, nullptr, [&](Scoutly& w) {
            if (std::exchange(waited, true) || !w.readAhead)
                return;
            // Each worker asks for its handle twice: in the process's table,
            // then in its own, where it is refused.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!allCutOff && std::chrono::steady_clock::now() < deadline) {
                allCutOff = sys::callCount(Call::PidfdOpen) >= 2 * Workers &&
                            w.readAhead->descriptorsInProcessTable() == 0;
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE(allCutOff) << "the walk's share still left room for workers in the process's table";
        expectSame(found, mode == Mode::Names ? reference.names : reference.text);
        EXPECT_EQ(atWork.count(), 0u) << "a worker cut off from the window's table tried to work";
    }
}

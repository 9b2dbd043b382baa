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

private:
    const ScopedThreads m_oneThread{1};
    const int m_workers;
    const bool m_ownTables;
    std::optional<engine::ReadAhead> m_ahead;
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

// Runs the current test under a descriptor limit of 40 and of 64 in children
// that set it for themselves; in the child, sets it and returns it. Zero in
// the parent, once the children have run.
size_t underLowLimits(const char* variable)
{
    const QByteArray limit = qgetenv(variable);
    if (limit.isEmpty()) {
        for (const char* each : {"40", "64"}) {
            SCOPED_TRACE(std::string("limit ") + each);
            rerunInChild(variable, QString::fromLatin1(each));
        }
        return 0;
    }
    const rlim_t most = static_cast<rlim_t>(limit.toInt());
    EXPECT_LT(platform::openDescriptors() + 8, most) << "the test program itself holds too many to try this";
    const struct rlimit low = {most, most};
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    return static_cast<size_t>(most);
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
    const size_t limit = underLowLimits("SCOUTLY_TEST_FALLBACK_LIMIT");
    if (limit == 0 && HasFailure())
        return;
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

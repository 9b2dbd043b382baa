// After the walk has waited for the user (a question, any box), nothing the
// workers made before is taken on trust: what they read of a file is read
// again, whatever its stamps say, and a listing or a result is checked, so
// that every thread count shows what one thread shows. The read-ahead's
// clock counts every result as begun long after the test's files were
// made, so only what a stamp or a version tells can make it look again.

#include "reliability/read_ahead_probes.h"
#include "reliability/reliability_support.h"
#include "support/freshness_clock.h"
#include "support/window_test.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

const QString NextQuestion = QStringLiteral("Find next occurrence?");

// A file's bytes as a shared mapping shows them. Once a page was written
// through it, later writes to that page change neither the file's length
// nor its times: no stamp or version tells them.
class SharedMapping {
public:
    explicit SharedMapping(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
            m_size = static_cast<size_t>(st.st_size);
            void* bytes = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            m_bytes = bytes == MAP_FAILED ? nullptr : static_cast<char*>(bytes);
        }
        if (fd >= 0)
            ::close(fd);
        if (m_bytes) {
            // The page written once: its stamps are taken now.
            volatile char* first = m_bytes;
            first[0] = first[0];
        }
    }
    ~SharedMapping()
    {
        if (m_bytes)
            ::munmap(m_bytes, m_size);
    }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;

    bool isMapped() const { return m_bytes != nullptr; }
    void write(const std::string& bytes)
    {
        std::memcpy(m_bytes, bytes.data(), std::min(bytes.size(), m_size));
    }

private:
    char* m_bytes = nullptr;
    size_t m_size = 0;
};

struct Stamp {
    off_t size;
    int64_t modifiedNs;
    int64_t changedNs;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_size, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// A hit written away and a new one written in while the first question
// waits, through shared mappings: the file keeps its length and its times,
// yet the walk shows what is there then, as on one thread.
TEST(AfterAWait, WhatTheWorkersReadIsReadAgainThoughNoStampChanged)
{
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempTree tree;
        tree.mapAsDrive('c');
        tree.file("a/1.txt", "the needle here");
        tree.file("b/was.txt", "a needle");
        tree.file("b/becomes.txt", "a noodle");
        SharedMapping was(tree.host("b/was.txt"));
        SharedMapping becomes(tree.host("b/becomes.txt"));
        ASSERT_TRUE(was.isMapped() && becomes.isMapped());
        const HeldFreshnessClock clock(true);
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
                ASSERT_TRUE(seen.waitFor(Step::Searched, QStringLiteral("C:\\b\\was.txt")));
                ASSERT_TRUE(seen.waitFor(Step::Searched, QStringLiteral("C:\\b\\becomes.txt")));
            }
            const Stamp before[] = {stampOf(tree.host("b/was.txt")), stampOf(tree.host("b/becomes.txt"))};
            was.write("a noodle");
            becomes.write("a needle");
            const Stamp after[] = {stampOf(tree.host("b/was.txt")), stampOf(tree.host("b/becomes.txt"))};
            ASSERT_TRUE(before[0] == after[0] && before[1] == after[1]) << "a stamp would tell the change";
            changed = true;
        };
        findText(w, QStringLiteral("needle"));
        EXPECT_TRUE(changed);
        EXPECT_EQ(run.hitFiles, (QStringList{"C:\\a\\1.txt", "C:\\b\\becomes.txt"}));
    }
}

// A listing with a link in it is made again after a wait, though its
// directory is unchanged: what the link leads to may not be.
TEST(AfterAWait, AListingWithALinkIsReadAgainThoughItsDirectoryIsUnchanged)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempTree tree;
        tree.mapAsDrive('c');
        tree.files({"a/1.txt", "t/target.txt"});
        tree.dirs({"b"});
        tree.symlink("../t/target.txt", "b/link.txt");
        const HeldFreshnessClock clock(true);
        const ScopedThreads onThreads(threads);
        SeenAhead seen;
        Scoutly w;
        // A click on the first found file, gone by then, says so in a box;
        // while it waits, the link's target goes.
        platform::ScopedMsgBoxResponder answer([&](const platform::MsgBoxCall&) {
            std::filesystem::remove(tree.host("t/target.txt"));
            return platform::MsgBoxAnswer::OK;
        });
        bool clicked = false;
        const EveryYield atYield([&] {
            if (clicked || w.List1.listCount() != 1)
                return;
            if (threads > 1) {
                ASSERT_TRUE(seen.waitFor(Step::Listed, QStringLiteral("C:\\b")));
            }
            std::filesystem::remove(tree.host("a/1.txt"));
            w.List1.setSelected(0, true);
            clicked = true;
        });
        const QStringList entries = findNames(w, QStringLiteral("*.*"));
        EXPECT_TRUE(clicked);
        EXPECT_EQ(entries, QStringList{"-->C:\\a\\1.txt"});
    }
}

// Match Case turned on at a yield: a file searched ahead without regard to
// case is searched again with it, though nobody was asked anything.
TEST(AfterAWait, AResultMadeInTheOtherMatchCaseModeIsNotTaken)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TempTree tree;
        tree.mapAsDrive('c');
        tree.file("a/1.txt", "nothing");
        tree.file("b/x.txt", "a needle");
        const HeldFreshnessClock clock(true);
        const ScopedThreads onThreads(threads);
        SeenAhead seen;
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        bool switched = false;
        const EveryYield atYield([&] {
            if (switched || w.SearchingTB.text() != QStringLiteral("C:\\a\\1.txt"))
                return;
            if (threads > 1) {
                ASSERT_TRUE(seen.waitFor(Step::Searched, QStringLiteral("C:\\b\\x.txt")));
            }
            w.MatchCaseCB.setValue(true);
            switched = true;
        });
        findText(w, QStringLiteral("Needle"));
        EXPECT_TRUE(switched);
        EXPECT_TRUE(run.hitFiles.isEmpty()) << run.hitFiles.join(u' ').toStdString();
    }
}

// What the walk searched ahead itself, while it waited for a worker on an
// earlier file of the run, counts only as a worker's result would: after a
// question, a file changed meanwhile is searched again.
TEST(AfterAWait, WhatTheWalkSearchedAheadItselfIsCheckedAsAWorkersResult)
{
    TempTree tree;
    tree.mapAsDrive('c');
    tree.file("a/1.txt", "nothing");
    tree.file("run/f1.txt", "nothing");
    tree.file("run/f2.txt", "a needle");
    tree.file("run/f3.txt", "nothing");
    const QString first = QStringLiteral("C:\\run\\f1.txt");
    HeldWorker held(Step::Searching, first);
    const ScopedThreads onThreads(2);
    Scoutly w;
    switchToTextMode(w);
    RunRecorder run(w);
    const WalkBesideAHeldWorker beside(w, held, QStringLiteral("C:\\a\\1.txt"), first);
    bool changed = false;
    run.onBox = [&](const platform::MsgBoxCall& box) {
        if (changed || box.text != NextQuestion)
            return;
        tree.file("run/f3.txt", "a needle now");
        changed = true;
    };
    findText(w, QStringLiteral("needle"));
    ASSERT_TRUE(held.there()) << "a worker was to hold the run's first file";
    EXPECT_FALSE(held.came(QStringLiteral("C:\\run\\f3.txt"))) << "the walk was to search it while it waited";
    EXPECT_TRUE(changed);
    EXPECT_EQ(run.hitFiles, (QStringList{"C:\\run\\f2.txt", "C:\\run\\f3.txt"}));
}

}  // namespace

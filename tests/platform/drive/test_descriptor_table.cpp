// A thread's table of its own, and what it has where the system refuses a
// step of making one: each refusal through the fault seam, as a sandbox or
// an older kernel refuses the call, leaves the thread with a table it can
// work in and nothing left behind in the process's.

#include "platform/drive/beneath.h"
#include "platform/drive/descriptor_table.h"
#include "platform/drive/file_identity.h"
#include "platform/drive/sys_calls.h"
#include "support/process_table.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace platform;
using platform::sys::Call;

namespace {

// Runs work on a thread of its own, which ends with it (and its table).
void onNewThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

FileIdentity identityAt(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return identityOf(st);
}

FileIdentity identityOfDescriptor(int fd)
{
    struct stat st;
    EXPECT_EQ(::fstat(fd, &st), 0);
    return identityOf(st);
}

class DescriptorTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.dirs({"a", "b"});
        a = ::open(tree.host("a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(a, 0);
    }
    void TearDown() override
    {
        sys::disarm();
        ::close(a);
    }

    TempTree tree;
    int a = -1;  // in the process's table
};

sys::FaultPlan inOwnTables(sys::FaultPlan plan)
{
    plan.inOwnTablesOnly = true;
    return plan;
}

struct Refusal {
    const char* name;
    sys::FaultPlan plan;
    DescriptorTable table;  // what the thread then has
    int copyErr;            // 0: a copy of the window's directory can be had
};

const Refusal Refusals[] = {
    {"nothing refused", {Call::Count, 0, 0}, DescriptorTable::Own, 0},
    {"close_range refused (EPERM)", sys::FaultPlan::fromNthOn(Call::CloseRange, 1, EPERM),
     DescriptorTable::Process, 0},
    {"close_range missing (ENOSYS)", sys::FaultPlan::fromNthOn(Call::CloseRange, 1, ENOSYS),
     DescriptorTable::Process, 0},
    {"pidfd_open refused", sys::FaultPlan::fromNthOn(Call::PidfdOpen, 1, EPERM), DescriptorTable::Process, 0},
    {"pidfd_getfd refused", sys::FaultPlan::fromNthOn(Call::PidfdGetfd, 1, EPERM), DescriptorTable::Process,
     0},
    {"pidfd_open refused once the table is its own",
     inOwnTables(sys::FaultPlan::fromNthOn(Call::PidfdOpen, 1, EPERM)), DescriptorTable::CutOff, ENOSYS},
    {"pidfd_getfd refused once the table is its own",
     inOwnTables(sys::FaultPlan::fromNthOn(Call::PidfdGetfd, 1, EPERM)), DescriptorTable::Own, EPERM},
};

}  // namespace

// Whatever step the system refuses, the thread is told truly what it has: a
// table it can copy the window's directories into, the process's (where a
// copy is a duplicate), or one cut off from the window's, which is never
// reported as one that works. Nothing the asking opened stays in the
// process's table.
TEST_F(DescriptorTableTest, EachRefusalLeavesATableThatIsWhatItIsSaidToBe)
{
    const FileIdentity identityOfA = identityAt(tree.host("a"));
    for (const Refusal& c : Refusals) {
        SCOPED_TRACE(c.name);
        const size_t before = processTableSize();
        const sys::ScopedFault fault(c.plan);
        DescriptorTable table = DescriptorTable::Process;
        bool own = false;
        int copyErr = -1;
        FileIdentity copied;
        size_t duringCopy = 0;
        onNewThread([&] {
            table = takeOwnDescriptorTable();
            own = hasOwnDescriptorTable();
            const int copy = copyFromProcessTable(a);
            copyErr = copy >= 0 ? 0 : errno;
            if (copy >= 0) {
                copied = identityOfDescriptor(copy);
                duringCopy = processTableSize();
                ::close(copy);
            }
        });
        EXPECT_EQ(table, c.table);
        EXPECT_EQ(own, c.table != DescriptorTable::Process);
        EXPECT_EQ(copyErr, c.copyErr);
        if (copyErr == 0) {
            EXPECT_EQ(copied, identityOfA);
            // In a table of its own the copy is not in the process's.
            EXPECT_EQ(duringCopy, before + (c.table == DescriptorTable::Own ? 0 : 1));
        }
        EXPECT_EQ(processTableSize(), before) << "left open in the process's table";
    }
}

// A thread that copies nothing (one that probes a drive by its path) has a
// table of its own where the system refuses only what copying needs.
TEST_F(DescriptorTableTest, AThreadThatCopiesNothingNeedsNoHandleOnTheProcess)
{
    for (const Call call : {Call::PidfdOpen, Call::PidfdGetfd}) {
        const sys::ScopedFault fault(sys::FaultPlan::fromNthOn(call, 1, EPERM));
        DescriptorTable table = DescriptorTable::Process;
        onNewThread([&] { table = takeOwnDescriptorTable(false); });
        EXPECT_EQ(table, DescriptorTable::Own);
        EXPECT_EQ(sys::callCount(call), 0);
    }
}

// What a thread opens in a table of its own is not in the process's: the
// window's thread works in a table of its own size, and the thread's
// descriptors close with it.
TEST_F(DescriptorTableTest, WhatAThreadOpensInItsOwnTableIsNotInTheProcesss)
{
    const size_t before = processTableSize();
    size_t during = 0;
    onNewThread([&] {
        ASSERT_EQ(takeOwnDescriptorTable(), DescriptorTable::Own);
        for (int i = 0; i < 5; ++i)
            ASSERT_GE(::open(tree.host("b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
        during = processTableSize();
    });
    EXPECT_EQ(during, before);
    EXPECT_EQ(processTableSize(), before);
}

// The number the window's table held a start directory under may have been
// given to another directory or a file since: the copy is taken only if it
// is still that very directory, in a table of its own and in the process's.
TEST_F(DescriptorTableTest, ACopiedStartDirectoryIsTakenOnlyIfItIsTheOneThatWasFound)
{
    const FileIdentity identityOfA = identityAt(tree.host("a"));
    const FileIdentity identityOfB = identityAt(tree.host("b"));
    tree.files({"f.txt"});
    const int file = ::open(tree.host("f.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    for (const bool ownTable : {true, false}) {
        SCOPED_TRACE(ownTable ? "a table of its own" : "the process's table");
        const size_t before = processTableSize();
        FileIdentity ofA;
        int whereBWasFound = 0, errWhereBWasFound = 0, ofFile = 0;
        onNewThread([&] {
            if (ownTable) {
                ASSERT_EQ(takeOwnDescriptorTable(), DescriptorTable::Own);
            }
            const int copy = copyDirectoryFromProcessTable(a, identityOfA);
            ASSERT_GE(copy, 0);
            ofA = identityOfDescriptor(copy);
            ::close(copy);
            // a's number, where b was found.
            whereBWasFound = copyDirectoryFromProcessTable(a, identityOfB);
            errWhereBWasFound = errno;
            ofFile = copyDirectoryFromProcessTable(file, identityAt(tree.host("f.txt")));
        });
        EXPECT_EQ(ofA, identityOfA);
        EXPECT_EQ(whereBWasFound, -1) << "the number of another directory was taken for the one found";
        EXPECT_EQ(errWhereBWasFound, ENOENT);
        EXPECT_EQ(ofFile, -1) << "a file was taken for a directory";
        EXPECT_EQ(processTableSize(), before);
    }
    ::close(file);
}

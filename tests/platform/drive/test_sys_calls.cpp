#include "platform/drive/directory.h"
#include "platform/drive/directory_listing.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace platform;
using platform::sys::Call;

namespace {

struct ErrnoCase {
    const char* label;
    int err;
    int16_t forFile;
    int16_t forDirectory;
};

class ErrorNumberTable : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorNumberTable, MapsErrnoToTheDosNumber)
{
    const ErrnoCase& c = GetParam();
    EXPECT_EQ(errorNumberFor(c.err, Target::File), c.forFile);
    EXPECT_EQ(errorNumberFor(c.err, Target::Directory), c.forDirectory);

    const FileError error = FileError::fromErrno(c.err, Target::File, QStringLiteral("C:\\X.TXT"));
    EXPECT_EQ(error.number(), c.forFile);
    EXPECT_EQ(error.path(), QStringLiteral("C:\\X.TXT"));
    EXPECT_EQ(error.reason(), QString::fromLocal8Bit(std::strerror(c.err)));
    EXPECT_NE(std::strstr(error.what(), std::to_string(c.forFile).c_str()), nullptr);
}

const ErrnoCase ErrnoCases[] = {
    {"NoMedium", ENOMEDIUM, 71, 71},      {"NoDevice", ENODEV, 68, 68},
    {"NoDeviceOrAddress", ENXIO, 68, 68}, {"NoSpace", ENOSPC, 61, 61},
    {"QuotaExceeded", EDQUOT, 61, 61},    {"Exists", EEXIST, 58, 58},
    {"InputOutput", EIO, 57, 57},         {"NoEntry", ENOENT, 53, 76},
    {"NotADirectory", ENOTDIR, 76, 76},   {"AccessDenied", EACCES, 70, 70},
    {"NotPermitted", EPERM, 70, 70},      {"Busy", EBUSY, 75, 75},
    {"TooManyLinks", ELOOP, 75, 75},      {"NameTooLong", ENAMETOOLONG, 75, 75},
};

INSTANTIATE_TEST_SUITE_P(Errno, ErrorNumberTable, testing::ValuesIn(ErrnoCases),
                         [](const auto& info) { return std::string(info.param.label); });

class FaultSeam : public testing::Test {
protected:
    void SetUp() override
    {
        tree.files({"a.txt"}, "abc");
        tree.mapAsDrive('c');
    }
    void TearDown() override { sys::disarm(); }

    TempTree tree;
};

TEST_F(FaultSeam, TheNthCallOfTheArmedKindFailsOnce)
{
    const std::string path = tree.host("a.txt");
    struct stat st;
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
    sys::arm({Call::Stat, 2, EIO});  // counts from here

    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
    errno = 0;
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);

    EXPECT_EQ(sys::callCount(Call::Stat), 4);
    EXPECT_EQ(sys::callCount(Call::OpenDirectory), 0);

    // Once fired, the plan is spent, even when the counts start again.
    sys::resetCounts();
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
}

TEST_F(FaultSeam, OnlyTheArmedKindFailsAndDisarmingClearsThePlan)
{
    const std::string path = tree.host("a.txt");
    struct stat st;
    sys::arm({Call::Access, 1, EACCES});
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
    EXPECT_EQ(sys::fstat(-1, &st), -1);  // the real call's own failure
    EXPECT_EQ(errno, EBADF);
    sys::disarm();
    EXPECT_EQ(sys::accessAt(AT_FDCWD, path.c_str(), R_OK, 0), 0);
    EXPECT_EQ(sys::callCount(Call::Stat), 2);
    EXPECT_EQ(sys::callCount(Call::Access), 1);
}

TEST_F(FaultSeam, ScopedFaultHoldsForItsScopeOnly)
{
    const std::string path = tree.host("a.txt");
    {
        const sys::ScopedFault fault({Call::Access, 1, EROFS});
        EXPECT_EQ(sys::accessAt(AT_FDCWD, path.c_str(), R_OK, 0), -1);
        EXPECT_EQ(errno, EROFS);
    }
    sys::resetCounts();
    EXPECT_EQ(sys::accessAt(AT_FDCWD, path.c_str(), R_OK, 0), 0);
    EXPECT_EQ(sys::callCount(Call::Access), 1);
}

// A lasting plan fails the nth call and every later one, as a sandbox that
// refuses a call refuses it every time; disarming ends it.
TEST_F(FaultSeam, ALastingPlanFailsEveryCallFromTheNthOn)
{
    const std::string path = tree.host("a.txt");
    struct stat st;
    {
        const sys::ScopedFault fault(sys::FaultPlan::fromNthOn(Call::Stat, 2, EPERM));
        EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
        for (int i = 0; i < 3; ++i) {
            errno = 0;
            EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), -1);
            EXPECT_EQ(errno, EPERM);
        }
    }
    EXPECT_EQ(sys::statAt(AT_FDCWD, path.c_str(), &st, 0), 0);
}

// openat2 refused as a call fails whatever it looks up, and no openat;
// a plan for the lookups of directories fails openat2 and openat alike.
TEST_F(FaultSeam, Openat2IsRefusedApartFromTheLookupsOfDirectories)
{
    const auto openat2 = [&] {
        const int fd = sys::openBeneath(AT_FDCWD, tree.root().c_str(), O_DIRECTORY | O_CLOEXEC, 0);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0 ? 0 : errno;
    };
    const auto openat = [&] {
        const int fd = sys::openDirectory(AT_FDCWD, tree.root().c_str());
        if (fd >= 0)
            ::close(fd);
        return fd >= 0 ? 0 : errno;
    };
    {
        const sys::ScopedFault refused(sys::FaultPlan::fromNthOn(Call::Openat2, 1, EPERM));
        EXPECT_EQ(openat2(), EPERM);
        EXPECT_EQ(openat2(), EPERM);
        EXPECT_EQ(openat(), 0);
    }
    const sys::ScopedFault lookups(sys::FaultPlan::fromNthOn(Call::OpenDirectory, 1, EIO));
    EXPECT_EQ(openat2(), EIO);
    EXPECT_EQ(openat(), EIO);
    EXPECT_EQ(sys::callCount(Call::Openat2), 1);
}

// A plan by name fails every call on that file, from whichever thread, and
// no other; the counts add up over all threads.
TEST_F(FaultSeam, APlanByNameFailsEveryCallOnThatFileFromAnyThread)
{
    tree.files({"b.txt"}, "b");
    const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const sys::ScopedFault fault({Call::OpenFile, 0, EIO, "b.txt"});
    constexpr int Threads = 4;
    constexpr int Rounds = 200;
    std::atomic<int> failuresOfB{0};
    std::atomic<int> failuresOfA{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                for (const char* name : {"a.txt", "b.txt"}) {
                    const int fd = sys::openFile(dir, name, O_RDONLY | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                    else
                        (name[0] == 'a' ? failuresOfA : failuresOfB) += errno == EIO ? 1 : 1000;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ::close(dir);
    EXPECT_EQ(failuresOfB.load(), Threads * Rounds);
    EXPECT_EQ(failuresOfA.load(), 0);
    EXPECT_EQ(sys::callCount(Call::OpenFile), 2 * Threads * Rounds);
}

// An injected failure reaches the program as the FileError of its errno.
struct LayerFault {
    const char* label;
    sys::FaultPlan plan;
    std::function<void()> operation;
    int16_t number;
};

class LayerFaults : public testing::TestWithParam<LayerFault> {
protected:
    void SetUp() override
    {
        tree.files({"a.txt"}, "abc");
        tree.dirs({"sub"});
        tree.mapAsDrive('c');
    }
    void TearDown() override { sys::disarm(); }
    TempTree tree;
};

TEST_P(LayerFaults, ReachTheCallerWithTheirNumber)
{
    if (GetParam().plan.call == sys::Call::Access && !tree.askSystemAboutAccess("sub"))
        GTEST_SKIP() << "a folder whose mode lets the user in is not asked about; only root is let into one "
                        "whose mode does not";
    const LayerFault& c = GetParam();
    const sys::ScopedFault fault(c.plan);
    try {
        c.operation();
        FAIL() << "no FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(error.number(), c.number) << error.what();
    }
}

const LayerFault LayerFaultCases[] = {
    {"OpenDirectoryNoDevice",
     {Call::OpenDirectory, 1, ENODEV},
     [] { FileEnumeration(QStringLiteral("C:\\"), QStringLiteral("*.*")); },
     68},
    {"ReadDirectoryIo",
     {Call::ReadDirectory, 1, EIO},
     [] { FileEnumeration(QStringLiteral("C:\\"), QStringLiteral("*.*")); },
     57},
    {"SecondReadDirectoryIo",
     {Call::ReadDirectory, 2, EIO},
     [] { listSubdirectories(QStringLiteral("C:\\")); },
     57},
    {"AccessIo", {Call::Access, 1, EIO}, [] { listSubdirectories(QStringLiteral("C:\\")); }, 57},
    {"StatNoMedium", {Call::Stat, 1, ENOMEDIUM}, [] { fileDateTime(QStringLiteral("C:\\a.txt")); }, 71},
    {"FstatIo", {Call::Stat, 1, EIO}, [] { ReadOnlyFile file(QStringLiteral("C:\\a.txt")); }, 57},
    {"OpenFileNoEntry",
     {Call::OpenFile, 1, ENOENT},
     [] { ReadOnlyFile file(QStringLiteral("C:\\a.txt")); },
     53},
    {"UnlinkBusy", {Call::Unlink, 1, EBUSY}, [] { deleteFile(QStringLiteral("C:\\a.txt")); }, 75},
    {"UnlinkReadOnly", {Call::Unlink, 1, EPERM}, [] { deleteFile(QStringLiteral("C:\\a.txt")); }, 70},
};

INSTANTIATE_TEST_SUITE_P(Seam, LayerFaults, testing::ValuesIn(LayerFaultCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

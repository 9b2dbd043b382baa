#include "platform/drive/drive_probe.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

size_t threadsOfTheProcess()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether another thread of the process shares the calling thread's
// descriptor table: a descriptor opened now shows in the table of every
// thread that shares it.
bool anotherThreadSharesTheTable()
{
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct stat mine {};
    ::fstat(fd, &mine);
    const std::string self = std::to_string(::gettid());
    bool shared = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self)
            continue;
        struct stat theirs {};
        const std::string there = task.path().string() + "/fd/" + std::to_string(fd);
        if (::stat(there.c_str(), &theirs) == 0 && theirs.st_dev == mine.st_dev &&
            theirs.st_ino == mine.st_ino)
            shared = true;
    }
    ::close(fd);
    return shared;
}

// Waits, at most five seconds, for what a probe's thread does once it has
// answered (leaving, where it ends with its probe).
template <typename Condition>
bool soon(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A probe answers for what the directory is, and leaves no thread that
// shares the process's descriptor table: every later open and read of a
// program of one thread stays as cheap as one thread's. The thread kept for
// a drive serves its later probes.
TEST(DriveProbe, AnswersForTheDirectoryAndLeavesNoThreadSharingTheDescriptorTable)
{
    TempTree tree;
    tree.file("plain.txt", "x");
    tree.dirs({"folder"});
    struct Case {
        const char* name;
        std::string hostDir;
        bool ready;
    };
    const Case cases[] = {
        {"a directory", tree.host("folder"), true},
        {"a file", tree.host("plain.txt"), false},
        {"nothing there", tree.host("missing"), false},
        {"the directory again", tree.host("folder"), true},
    };
    size_t threadsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threadsBefore = threadsOfTheProcess();
        EXPECT_EQ(platform::probeDriveDirectory(c.hostDir), c.ready);
        EXPECT_TRUE(soon([] { return !anotherThreadSharesTheTable(); }));
    }
    EXPECT_EQ(threadsOfTheProcess(), threadsBefore) << "a drive probed again started another thread";
}

// Where the system gives a thread no table of its own, the probe's thread
// ends with its probe instead: the process is one thread again. Made so in
// a child process whose system refuses the call for a table of one's own.
TEST(DriveProbe, WithoutATableOfItsOwnTheProbesThreadEndsWithItsProbe)
{
    TempTree tree;
    tree.dirs({"refused"});
    const std::string hostDir = tree.host("refused");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sock_filter refuseCloseRange[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {sizeof refuseCloseRange / sizeof refuseCloseRange[0], refuseCloseRange};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        const size_t before = threadsOfTheProcess();
        if (!platform::probeDriveDirectory(hostDir))
            ::_exit(4);
        ::_exit(soon([&] { return threadsOfTheProcess() == before; }) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "3: no filter to be had, 4: the probe failed, 5: its thread was kept";
}

// Probes asked at once from many threads each have their answer, also
// where a later probe's answer has come before an earlier one's waiter
// looked: none waits out the probe's time (which here outlasts the test).
TEST(DriveProbe, ProbesAskedAtOnceFromManyThreadsEachHaveTheirAnswer)
{
    TempTree tree;
    tree.dirs({"shared"});
    const std::string hostDir = tree.host("shared");
    platform::setDriveProbeTimeout(std::chrono::hours(1));
    std::vector<std::thread> askers;
    std::atomic<int> answered{0};
    for (int t = 0; t < 8; ++t) {
        askers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (platform::probeDriveDirectory(hostDir))
                    ++answered;
            }
        });
    }
    for (std::thread& asker : askers)
        asker.join();
    platform::setDriveProbeTimeout(platform::DefaultProbeTimeout);
    EXPECT_EQ(answered.load(), 8 * 200);
}

}  // namespace

#include "platform/drive_probe.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

size_t threadsOfTheProcess()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The probe's thread ends with its probe; waits for that, at most five
// seconds, since a thread that has answered still has to leave.
bool backTo(size_t threads)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadsOfTheProcess() != threads) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A probe answers for what the directory is, and leaves no thread behind:
// every later open and read of a program of one thread stays as cheap as
// one thread's.
TEST(DriveProbe, AnswersForTheDirectoryAndLeavesNoThreadBehind)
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
    const size_t before = threadsOfTheProcess();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::probeDriveDirectory(c.hostDir), c.ready);
        EXPECT_TRUE(backTo(before)) << threadsOfTheProcess() << " threads, " << before << " before the probe";
    }
}

}  // namespace

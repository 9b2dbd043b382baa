// The directories a worker holds: in the process's table (forced, as the
// read-ahead's settings or a system that gives no table of its own force
// it) no more than the share counted for it, and every folder and start
// directory reached only if it is the very one that was found.

#include "engine/read_ahead/worker_directories.h"
#include "platform/drive/descriptor_table.h"
#include "platform/drive/sys_calls.h"
#include "support/process_table.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace sys = platform::sys;
using platform::sys::Call;

// Runs work on a thread of its own, as a worker, which ends with it (and
// with its table, where it took one).
void onNewThread(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}

platform::FileIdentity identityAt(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return platform::identityOf(st);
}

// A route from the start directory, held in the process's table as
// startFd, down through the names given (each of a folder not opened yet).
engine::FolderRoute routeFromStart(int startFd, const std::string& start,
                                   const std::vector<std::string>& names)
{
    engine::FolderRoute route;
    route.startSerial = 1;
    route.startFd = startFd;
    route.startIdentity = identityAt(start);
    route.fromSerial = 1;
    uint64_t serial = 10;
    for (const std::string& name : names)
        route.steps.push_back({serial++, name, {}});
    route.dosPath = QStringLiteral("C:\\") + QString::fromStdString(names.back());
    return route;
}

// Opens the window's view of the test's tree: its root, in the process's
// table.
int openRoot(const TempTree& tree)
{
    return ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

class WorkerDirectoriesTest : public testing::Test {
protected:
    void TearDown() override { sys::disarm(); }

    TempTree tree;
};

}  // namespace

// A worker in the process's table holds no more there than the share the
// read-ahead counts for it (its few folders and the start directory),
// however many folders it is sent to; in a table of its own it keeps more,
// and none of them in the process's.
TEST_F(WorkerDirectoriesTest, AWorkerInTheProcesssTableHoldsNoMoreThanItsShare)
{
    for (int i = 0; i < 12; ++i)
        tree.dirs({"d" + std::to_string(i)});
    const int root = openRoot(tree);
    ASSERT_GE(root, 0);
    for (const bool ownTable : {false, true}) {
        SCOPED_TRACE(ownTable ? "a table of its own" : "the process's table");
        int most = 0;
        size_t kept = 0;
        bool opened = true;
        onNewThread([&] {
            engine::WorkerDirectories directories(ownTable);
            EXPECT_EQ(directories.hasOwnTable(), ownTable);
            const int before = static_cast<int>(processTableSize());
            for (int i = 0; i < 12; ++i) {
                engine::FolderRoute route = routeFromStart(root, tree.root(), {"d" + std::to_string(i)});
                opened = directories.open(route) >= 0 && opened;
                most = std::max(most, static_cast<int>(processTableSize()) - before);
            }
            kept = directories.held();
        });
        EXPECT_TRUE(opened);
        if (ownTable) {
            EXPECT_EQ(most, 0) << "held in the process's table";
            EXPECT_GT(kept, engine::WorkerDirectories::MostShared);
        } else {
            EXPECT_LE(most, static_cast<int>(engine::WorkerDirectories::MostShared));
        }
    }
    ::close(root);
}

// A worker reaches a folder only if the names still lead to the very
// folder that was found there: one renamed away and replaced by another of
// the same name is not reached, in either table, with openat2 or one name
// at a time.
TEST_F(WorkerDirectoriesTest, AWorkerReachesAFolderOnlyIfItIsTheOneThatWasFound)
{
    tree.dirs({"a/b/c"});
    const int root = openRoot(tree);
    ASSERT_GE(root, 0);
    for (const bool refused : {false, true}) {
        for (const bool ownTable : {false, true}) {
            SCOPED_TRACE(std::string(ownTable ? "a table of its own" : "the process's table") +
                         (refused ? ", openat2 refused" : ""));
            std::optional<sys::ScopedFault> fault;
            if (refused)
                fault.emplace(sys::FaultPlan::fromNthOn(Call::Openat2, 1, EPERM));
            engine::FolderRoute route = routeFromStart(root, tree.root(), {"a", "b"});
            platform::FileIdentity found;
            int replacedFd = 0;
            int replacedErr = 0;
            onNewThread([&] {
                engine::WorkerDirectories directories(ownTable);
                // The first time the folder's identity is unknown: it is given
                // the one that was opened.
                if (directories.open(route) < 0)
                    return;
                found = route.steps.back().identity;
                std::filesystem::rename(tree.host("a/b"), tree.host("a/old"));
                std::filesystem::create_directory(tree.host("a/b"));
                engine::FolderRoute again = routeFromStart(root, tree.root(), {"a", "b"});
                again.steps.back().identity = found;
                replacedFd = directories.open(again);
                replacedErr = errno;
            });
            EXPECT_EQ(found, identityAt(tree.host("a/old")));
            EXPECT_EQ(replacedFd, -1) << "the folder put in its place was taken for it";
            EXPECT_EQ(replacedErr, ENOENT);
            std::filesystem::remove(tree.host("a/b"));
            std::filesystem::rename(tree.host("a/old"), tree.host("a/b"));
        }
    }
    ::close(root);
}

#include "engine/read_ahead/work_queue.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The work queue hands out, of what the bounds allow, the work the walk
// comes to first: a folder's runs of files before the listings of its
// subdirectories, and each listing's folder's own work before the next
// sibling's listing. What the walk is in (entered) has its files searched
// whatever the bounds, since the walk needs them next.
namespace {

using engine::Folder;
using engine::Hold;
using engine::WorkQueue;

struct Taken {
    std::string what;  // "files of F, run N" or "listing of F"
    bool operator==(const Taken&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Taken& taken)
{
    return out << taken.what;
}

std::string nameOf(const FolderTreeFixture& tree, const Folder* folder, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (&tree[path] == folder)
            return path.empty() ? "<start>" : path;
    }
    return "?";
}

// Takes work until the queue gives none.
std::vector<Taken> takeAll(WorkQueue& queue, const WorkQueue::Counts& counts, const FolderTreeFixture& tree,
                           const std::vector<std::string>& paths, const Hold& hold)
{
    std::vector<Taken> taken;
    Folder* folder = nullptr;
    WorkQueue::Kind kind = WorkQueue::Kind::Files;
    size_t segment = 0;
    while (queue.take(counts, folder, kind, segment, hold)) {
        if (kind == WorkQueue::Kind::Files)
            taken.push_back({"files of " + nameOf(tree, folder, paths) + ", run " + std::to_string(segment)});
        else
            taken.push_back({"listing of " + nameOf(tree, folder, paths)});
    }
    return taken;
}

TEST(WorkQueue, HandsOutWorkInTheWalksOrder)
{
    FolderTreeFixture tree;
    const std::vector<std::string> paths = {"", "a", "a/x", "b"};
    for (size_t i = 1; i < paths.size(); ++i)
        tree.add(paths[i]);
    tree.giveRuns(tree[""], 2);
    tree.giveRuns(tree["a"], 1);
    tree.giveRuns(tree["b"], 1);
    WorkQueue queue;
    const Hold hold(tree.mutex);
    // Queued as they were listed: the later ones first, as workers may.
    for (const char* path : {"b", "a", ""})
        queue.queue(tree[path], hold);
    const std::vector<Taken> expected = {
        {"files of <start>, run 0"}, {"files of <start>, run 1"}, {"listing of a"},
        {"files of a, run 0"},       {"listing of a/x"},          {"listing of b"},
        {"files of b, run 0"},
    };
    EXPECT_EQ(takeAll(queue, {}, tree, paths, hold), expected);
    EXPECT_TRUE(queue.empty());
}

TEST(WorkQueue, HoldsBackWhatTheBoundsDoNotAllow)
{
    struct Case {
        const char* name;
        WorkQueue::Counts counts;
        bool entered;
        bool filesGiven;
        bool listingGiven;
    };
    const WorkQueue::Counts none;
    const auto with = [](auto member, auto value) {
        WorkQueue::Counts counts;
        counts.*member = value;
        return counts;
    };
    const Case cases[] = {
        {"nothing ahead", none, false, true, true},
        {"files ahead at the bound", with(&WorkQueue::Counts::filesAhead, WorkQueue::MaxFilesAhead), false,
         false, true},
        {"files ahead just under it", with(&WorkQueue::Counts::filesAhead, WorkQueue::MaxFilesAhead - 1),
         false, true, true},
        {"files ahead at the bound, in the folder the walk is in",
         with(&WorkQueue::Counts::filesAhead, WorkQueue::MaxFilesAhead), true, true, true},
        {"folders ahead at the bound", with(&WorkQueue::Counts::foldersAhead, WorkQueue::MaxFoldersAhead),
         false, true, false},
        {"entries ahead at the bound", with(&WorkQueue::Counts::entriesAhead, WorkQueue::MaxEntriesAhead),
         false, true, false},
        {"listings under way at the bound",
         with(&WorkQueue::Counts::listingsUnderWay, WorkQueue::MaxListingsUnderWay), false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderTreeFixture tree;
        const std::vector<std::string> paths = {"", "a"};
        tree.add("a");
        tree.giveRuns(tree[""], 1);
        tree[""].entered.store(c.entered);
        WorkQueue queue;
        const Hold hold(tree.mutex);
        queue.queue(tree[""], hold);
        std::vector<Taken> expected;
        if (c.filesGiven)
            expected.push_back({"files of <start>, run 0"});
        if (c.listingGiven)
            expected.push_back({"listing of a"});
        EXPECT_EQ(queue.hasWork(c.counts, hold), !expected.empty());
        EXPECT_EQ(takeAll(queue, c.counts, tree, paths, hold), expected);
        // What is held back stays in the queue for later.
        EXPECT_EQ(queue.empty(), c.filesGiven && c.listingGiven);
        // A worker listing siblings already is held to the same bounds, and
        // takes the listing held back once there is room.
        Folder* child = nullptr;
        EXPECT_FALSE(queue.takeChildOf(tree[""], c.counts, child, hold));
        EXPECT_EQ(queue.takeChildOf(tree[""], none, child, hold), !c.listingGiven);
        EXPECT_EQ(child, c.listingGiven ? nullptr : &tree["a"]);
    }
}

// The worker that has just listed a folder goes on with its first run of
// files, whatever the bounds: it holds the folder open already.
TEST(WorkQueue, TheListerTakesTheFilesOfItsFolderWhateverTheBounds)
{
    FolderTreeFixture tree;
    tree.giveRuns(tree[""], 2);
    WorkQueue queue;
    const Hold hold(tree.mutex);
    queue.queue(tree[""], hold);
    size_t segment = 99;
    ASSERT_TRUE(queue.takeFilesOf(tree[""], segment, hold));
    EXPECT_EQ(segment, 0u);
    WorkQueue::Counts full;
    full.filesAhead = WorkQueue::MaxFilesAhead;
    EXPECT_FALSE(queue.hasWork(full, hold));
    ASSERT_TRUE(queue.takeFilesOf(tree[""], segment, hold));
    EXPECT_EQ(segment, 1u);
    EXPECT_FALSE(queue.takeFilesOf(tree[""], segment, hold));
    EXPECT_TRUE(queue.empty());
}

TEST(WorkQueue, AFolderTakenOutLeavesNothingBehind)
{
    FolderTreeFixture tree;
    tree.add("a");
    tree.add("b");
    tree.giveRuns(tree["a"], 3);
    WorkQueue queue;
    const Hold hold(tree.mutex);
    queue.queue(tree[""], hold);
    queue.queue(tree["a"], hold);
    queue.remove(tree["a"], hold);
    queue.remove(tree[""], hold);
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.hasWork({}, hold));
}

}  // namespace

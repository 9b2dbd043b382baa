#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The read-ahead hands out work in the walk's order, which walksBefore
// tells for any two places: a folder's files (slot 0) before its
// subdirectories, each subdirectory's listing (slot 1 + its index, in its
// parent) before what lies below it, the subdirectories in their listing's
// order, and an earlier start directory before a later one. The reference
// is the order a walk that nests a call per folder meets the places in,
// written out by hand.
namespace {

struct Place {
    std::string folder;  // a path in the fixture
    uint64_t slot;
    std::string name() const { return (folder.empty() ? "<start>" : folder) + "#" + std::to_string(slot); }
};

TEST(WalkOrder, EveryTwoPlacesComeInTheOrderOfANestedWalk)
{
    FolderTreeFixture tree;
    for (const char* path : {"a", "a/x", "a/y", "a/y/deep", "b", "b/z", "c"})
        tree.add(path);
    tree.addStart("second");
    tree.add("second/s");
    // A nested walk: the start's files, the listing of a, a's files, the
    // listing of a/x, its files, ... the next start directory after all.
    const std::vector<Place> walk = {
        {"", 0},    {"", 1},    {"a", 0},        {"a", 1},      {"a/x", 0},    {"a", 2},
        {"a/y", 0}, {"a/y", 1}, {"a/y/deep", 0}, {"", 2},       {"b", 0},      {"b", 1},
        {"b/z", 0}, {"", 3},    {"c", 0},        {"second", 0}, {"second", 1}, {"second/s", 0},
    };
    for (size_t i = 0; i < walk.size(); ++i) {
        for (size_t j = 0; j < walk.size(); ++j) {
            SCOPED_TRACE(walk[i].name() + " against " + walk[j].name());
            const bool before =
                engine::walksBefore(&tree[walk[i].folder], walk[i].slot, &tree[walk[j].folder], walk[j].slot);
            EXPECT_EQ(before, i < j);
        }
    }
}

}  // namespace

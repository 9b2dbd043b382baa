// A walk deeper than its share of the descriptors lets go of the
// directories furthest up and takes each back once when it returns to it:
// at no yield does it hold more than its share (and Dir2's start), and it
// opens each directory once and takes each level back once, however deep
// the chain.

#include "platform/drive/directory.h"
#include "platform/drive/process_limits.h"
#include "platform/drive/sys_calls.h"
#include "reliability/reliability_support.h"
#include "search/walk_levels.h"
#include "support/window_test.h"
#include "support/yields.h"

#include <sys/resource.h>
#include <cstdio>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

using platform::sys::Call;

class WalkLevelsTest : public WindowTest {};

constexpr size_t Depth = 40;

// Down a chain of d's; every level also has a folder z, entered once the
// walk is back from below: the level must be held again for it. Gives the
// found files in the walk's order: each level's file, then what lies below
// its d, then its z.
QStringList makeChainWithSideFolders(TempTree& tree)
{
    std::string level;
    for (size_t i = 0; i < Depth; ++i) {
        level += (i == 0 ? "" : "/") + std::string("d");
        tree.file(level + "/f.txt", "");
        tree.file(level + "/z/g.txt", "");
    }
    QStringList down;
    QStringList up;
    QString path = QStringLiteral("C:");
    for (size_t i = 0; i < Depth; ++i) {
        path += QStringLiteral("\\d");
        down << QStringLiteral("-->%1\\f.txt").arg(path);
        up.prepend(QStringLiteral("-->%1\\z\\g.txt").arg(path));
    }
    return down + up;
}

// Whether this is the child that runs the test under a limit of 64
// descriptors (its own); the parent starts it and checks what it says.
bool inAChildUnderALowLimit(const char* variable)
{
    if (qgetenv(variable).isEmpty()) {
        rerunInChild(variable, QStringLiteral("64"));
        return false;
    }
    const struct rlimit low = {64, 64};
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    return true;
}

TEST_F(WalkLevelsTest, ADeepWalkHoldsItsShareAtMostAndTakesEachLevelBackOnce)
{
    const QStringList expected = makeChainWithSideFolders(tree);
    if (!inAChildUnderALowLimit("SCOUTLY_TEST_WALK_LEVELS_LIMIT"))
        return;
    const ScopedThreads onThreads(1);
    Scoutly w;
    const size_t share = std::max<size_t>(WalkLevels::shareOfDescriptors(0), 4);
    ASSERT_LT(share + 2, Depth) << "the chain must be deeper than the walk's share";
    size_t most = 0;
    const EveryYield atYield([&] { most = std::max(most, platform::Directory::heldCount()); });
    platform::sys::resetCounts();
    EXPECT_EQ(findNames(w, QStringLiteral("*.TXT")), expected);
    // Its share, and the start directory that Dir2 holds apart from it.
    EXPECT_LE(most, share + 1);
    // Each directory opened once, and each level of the chain once more
    // where it is taken back; nothing opened again and again.
    const long directories = 2 * static_cast<long>(Depth) + 1;
    EXPECT_LE(platform::sys::callCount(Call::OpenDirectory), directories + static_cast<long>(Depth) + 4);
}

// A level let go of is taken back through the level below it, by "..",
// never again by its path: a folder above renamed while the walk is deep
// below it is walked to its end all the same, as the folders it holds
// lead, and as on one thread where nothing was let go of.
TEST_F(WalkLevelsTest, AFolderRenamedAboveTheWalkIsWalkedThroughTheLevelsItHolds)
{
    const QStringList expected = makeChainWithSideFolders(tree);
    if (!inAChildUnderALowLimit("SCOUTLY_TEST_WALK_LEVELS_RENAMED"))
        return;
    const ScopedThreads onThreads(1);
    Scoutly w;
    bool renamed = false;
    const EveryYield atYield([&] {
        if (renamed || w.List1.listCount() != static_cast<int>(Depth) - 2)
            return;
        ASSERT_EQ(::rename(tree.host("d/d").c_str(), tree.host("d/renamed").c_str()), 0);
        renamed = true;
    });
    EXPECT_EQ(findNames(w, QStringLiteral("*.TXT")), expected);
    EXPECT_TRUE(renamed);
}

}  // namespace

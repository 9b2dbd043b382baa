// The blocks the process keeps for its threads: a block given back is the
// next one taken, no block is held by two takers at once, and a thread
// that ends gives its block back rather than to the system.

#include "platform/drive/kept_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using platform::KeptBuffers;

TEST(KeptBuffers, TakesAlignedBlocksAndGivesTheKeptOneAgain)
{
    KeptBuffers pool(1000, 256);
    EXPECT_EQ(pool.size(), 1024u);  // a multiple of the alignment
    EXPECT_EQ(pool.kept(), 0u);

    KeptBuffers::Buffer a = pool.take();
    KeptBuffers::Buffer b = pool.take();
    ASSERT_NE(a.get(), b.get());
    for (const char* block : {a.get(), b.get()})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 256, 0u);
    std::memset(a.get(), 1, pool.size());  // the whole block is the taker's

    char* const given = b.get();
    b.reset();
    EXPECT_EQ(pool.kept(), 1u);
    KeptBuffers::Buffer again = pool.take();
    EXPECT_EQ(again.get(), given);
    EXPECT_EQ(pool.kept(), 0u);
}

TEST(KeptBuffers, NoBlockIsHeldByTwoThreadsAtOnce)
{
    KeptBuffers pool(4096, 64);
    constexpr int Threads = 8;
    constexpr int Rounds = 2000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round) {
                KeptBuffers::Buffer block = pool.take();
                std::memset(block.get(), t, pool.size());
                std::this_thread::yield();
                for (size_t i = 0; i < pool.size(); i += 512) {
                    if (block.get()[i] != static_cast<char>(t)) {
                        clashes.fetch_add(1);
                        break;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    // Never more blocks than were held at the same time.
    EXPECT_GE(pool.kept(), 1u);
    EXPECT_LE(pool.kept(), static_cast<size_t>(Threads));
}

TEST(KeptBuffers, AThreadThatEndsGivesItsBlockBack)
{
    KeptBuffers& pool = platform::keptBuffersOf(12345, 64);
    EXPECT_EQ(&platform::keptBuffersOf(12345, 64), &pool);
    EXPECT_NE(&platform::keptBuffersOf(12345, 128), &pool);
    EXPECT_NE(&platform::keptBuffersOf(20000, 64), &pool);

    ASSERT_EQ(pool.kept(), 0u);  // no other test takes blocks of this size
    std::set<const char*> seen;
    for (int i = 0; i < 3; ++i) {
        const char* used = nullptr;
        std::thread([&] {
            thread_local const KeptBuffers::Buffer mine = pool.take();
            used = mine.get();
        }).join();
        seen.insert(used);
        EXPECT_EQ(pool.kept(), 1u);
    }
    // Each thread after the first took the block the one before gave back.
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace

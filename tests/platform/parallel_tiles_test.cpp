// How many threads the tile coders use, and that every item is worked on once.
#include "platform/parallel_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

unsigned cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

TEST(ParallelTiles, AskedThreadsAreTakenAsTheyAre) {
    EXPECT_EQ(threadsForItems(35, 8), 8u);
    EXPECT_EQ(threadsForItems(1, 4), 4u);
}

// A small page stays on one thread; a drawing-sized sheet gets every core.
TEST(ParallelTiles, ByWorkOneThreadForEachThirtyTwoItemsUpToTheCores) {
    EXPECT_EQ(threadsForItems(0, threadsByWork), 1u);
    EXPECT_EQ(threadsForItems(35, threadsByWork), 1u);
    EXPECT_EQ(threadsForItems(70, threadsByWork), std::min(2u, cores()));
    EXPECT_EQ(threadsForItems(486, threadsByWork), std::min(15u, cores()));
}

TEST(ParallelTiles, EveryItemIsWorkedOnOnce) {
    for (unsigned threads : {threadsByWork, 1u, 7u}) {
        std::vector<std::atomic<int>> seen(500);
        runOnThreads(seen.size(), threads, [&](std::size_t item) { ++seen[item]; });
        for (const std::atomic<int>& count : seen) ASSERT_EQ(count.load(), 1) << threads;
    }
}

}  // namespace

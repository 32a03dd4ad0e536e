// How many threads the tile coders use, and that every item is worked on once.
#include "coding/parallel_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "coding/service_limits.h"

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

// A host value of 0 or less leaves the choice to the work: a large sheet still gets the cores.
TEST(ParallelTiles, HostValuesOfZeroOrLessChooseByWork) {
    struct Case {
        int32_t hostValue;
        std::size_t tiles;
        unsigned threads;
    };
    const Case cases[] = {
        {0, 35, 1},
        {0, 486, std::min(15u, cores())},
        {-1, 486, std::min(15u, cores())},
        {INT_MIN, 4000, cores()},
        {1, 486, 1},
        {3, 486, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threadsForItems(c.tiles, threadCountFrom(c.hostValue)), c.threads)
            << "host value " << c.hostValue << ", " << c.tiles << " tiles";
    }
}

TEST(ParallelTiles, EveryItemIsWorkedOnOnce) {
    for (unsigned threads : {threadsByWork, 1u, 7u}) {
        std::vector<std::atomic<int>> seen(500);
        runOnThreads(seen.size(), threads, [&](std::size_t item) { ++seen[item]; });
        for (const std::atomic<int>& count : seen) ASSERT_EQ(count.load(), 1) << threads;
    }
}

}  // namespace

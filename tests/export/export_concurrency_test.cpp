// The shared threads of the exports: every index runs once, the first failure wins, a job may
// share out work of its own, and PNGs written from several threads at once come out as one
// thread writes them. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "export/parallel_for.h"
#include "export/png_writer.h"
#include "tests/export/export_test_pages.h"

namespace {

using cals::exports::forEachIndex;

// The thread counts reach from 0, through fewer threads than indices, to 64. The failing count is
// printed with the message, as the loop body is the same for all four.
TEST(SharedThreads, RunEveryIndexOnce) {
    for (int threads : {0, 1, 3, 64}) {
        // One atomic counter per index: an index taken twice shows as 2 and one left out as 0,
        // where a single total could hide the two cancelling out.
        std::vector<std::atomic<int>> runs(500);
        ASSERT_EQ(forEachIndex(runs.size(), threads,
                               [&](std::size_t i) {
                                   ++runs[i];
                                   return 1;
                               }),
                  1);
        for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads;
    }
    // An empty range counts as success, so callers need no check of their own for zero work.
    EXPECT_EQ(forEachIndex(0, 4, [](std::size_t) { return 1; }), 1);
}

TEST(SharedThreads, ReportAFailureAndStopTakingIndices) {
    std::atomic<int> started{0};
    const int result = forEachIndex(100000, 4, [&](std::size_t i) {
        ++started;
        // Only index 10 fails, so -7 can come from nowhere else and must reach the caller
        // unchanged.
        return i == 10 ? -7 : 1;
    });
    EXPECT_EQ(result, -7);
    // How many jobs start after the failure depends on the scheduling, so the test only asks that
    // some indices were never taken.
    EXPECT_LT(started.load(), 100000);
    // An exception in a job must come back as a result; leaving a thread's function uncaught, it
    // would end the whole process.
    EXPECT_EQ(forEachIndex(8, 4,
                           [](std::size_t i) -> int {
                               if (i == 3) throw std::bad_alloc();
                               return 1;
                           }),
              -1);  // no memory
}

TEST(SharedThreads, LetAJobShareOutWorkOfItsOwn) {
    std::atomic<int> inner{0};
    ASSERT_EQ(forEachIndex(16, 8,
                           [&](std::size_t) {
                               // The inner result becomes the outer job's result, so an inner
                               // failure reaches the ASSERT. Outer jobs wait here for inner ones,
                               // which would hang if waiting jobs held every thread. In all 16 x
                               // 16 = 256 inner jobs run.
                               return forEachIndex(16, 8, [&](std::size_t) {
                                   ++inner;
                                   return 1;
                               });
                           }),
              1);
    EXPECT_EQ(inner.load(), 256);
}

TEST(SharedThreads, WritePngsFromSeveralCallersAtOnce) {
    const auto corpus = export_test::readCorpusPage("bzip2-1.tif");
    const cals::exports::Page page = export_test::pixelPageOf(corpus.oracle.image, 300);
    std::vector<uint8_t> alone;
    std::string message;
    ASSERT_EQ(cals::exports::writePng(page, 1, alone, message), 1);
    // The vector gets its full size before the threads start and is not resized after, so the
    // references they hold stay valid and each caller writes to its own file.
    std::vector<std::vector<uint8_t>> files(6);
    std::vector<std::thread> callers;
    for (auto& file : files) {
        callers.emplace_back([&page, &file] {
            std::string text;
            // The same vector is passed in three times, so the comparison below also needs
            // writePng to replace what was there, not append to it.
            for (int round = 0; round < 3; ++round) cals::exports::writePng(page, 4, file, text);
        });
    }
    for (auto& caller : callers) caller.join();
    for (const auto& file : files) EXPECT_EQ(file, alone);
}

}  // namespace

// The public API from 8 threads at once, memory and files, every format and the C++ layer:
// each thread gets exactly what the same work gives alone. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "calsfilter/calsfilter.hpp"
#include "tests/api/api_images.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs eight jobs one after another, then the same eight at once in threads, and compares the
// results job by job. doWork() is the whole of a job: it builds an image from a page, saves,
// identifies, loads and locates it, and returns what it got in a Work. The threads share just the
// pages, which they read, and the result vectors, where each writes its own element.
constexpr int threadCount = 8;

const char* const pages[] = {"tasn1-01", "tasn1-02", "bzip2-1", "dither"};
const cals::Format formats[] = {cals::Format::type1, cals::Format::type2, cals::Format::g4Tile};

struct Work {
    std::vector<uint8_t> saved;
    cals_info identified{};
    std::vector<uint8_t> loadedRows;
    std::vector<uint8_t> fileRows;
    std::string located;
};

std::vector<uint8_t> rowsOf(const cals::Image& image) {
    // Whole rows are copied, padding included, so a difference in the unused bits of a row would
    // count as well.
    return std::vector<uint8_t>(image.pixels(),
                                image.pixels() + std::size_t(image.stride()) * image.height());
}

// Saves the page to memory, identifies and loads it back from memory and from a file, and
// locates its pieces: every result a thread can give.
Work doWork(const oracle::Page& page, cals::Format format, const std::string& path) {
    Work work;
    cals::Image image(page.image.width, page.image.height, 300, 300);
    // Copies the page's stride for each row, so the image's rows must be at least that long.
    for (int32_t y = 0; y < image.height(); ++y)
        std::copy(page.image.row(y), page.image.row(y) + page.image.stride, image.row(y));
    // The path differs from job to job, so each file carries its own text, and one job's record
    // turning up in another's file would show.
    image.setRecords({{"figid", path}});
    work.saved = cals::save(image, format, {2});
    work.identified = cals::identify(work.saved.data(), work.saved.size());
    // Allows two threads inside the load, so the library's own threading runs within the test's
    // threads.
    work.loadedRows = rowsOf(cals::load(work.saved.data(), work.saved.size(), {0, 2}));
    cals::save(path, image, format);
    work.fileRows = rowsOf(cals::load(path));
    cals_layout layout{};
    // Gives text such as "2048+5120 " for each piece. A failure leaves it empty, which the last
    // check of the test catches.
    if (cals_locate_file(path.c_str(), &layout) == CALS_OK) {
        for (size_t i = 0; i < layout.piece_count; ++i)
            work.located += std::to_string(layout.pieces[i].offset) + "+" +
                            std::to_string(layout.pieces[i].length) + " ";
    }
    cals_layout_free(&layout);
    return work;
}

TEST(ApiConcurrency, EightThreadsGetWhatEachGetsAlone) {
    test_support::TempFolder folder;
    std::vector<oracle::Page> loadedPages;
    for (const char* name : pages) loadedPages.push_back(corpus::readPage(name));
    // Four pages and three formats repeat together only after 12 jobs, so the eight pairs all
    // differ: job 5 takes page 1 and format 2. The divisors must match the lengths of the two
    // arrays.
    auto pageOf = [&](int job) -> const oracle::Page& { return loadedPages[job % 4]; };
    auto formatOf = [&](int job) { return formats[job % 3]; };
    auto pathOf = [&](int job) { return folder.path("job" + std::to_string(job)); };

    std::vector<Work> alone;
    for (int job = 0; job < threadCount; ++job)
        alone.push_back(doWork(pageOf(job), formatOf(job), pathOf(job)));

    // Sized before the threads start, so no element moves and no lock is needed.
    std::vector<Work> together(threadCount);
    std::vector<std::string> failures(threadCount);
    std::vector<std::thread> threads;
    for (int job = 0; job < threadCount; ++job) {
        // job is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, job] {
            try {
                together[job] = doWork(pageOf(job), formatOf(job), pathOf(job));
            } catch (const cals::Error& error) {
                // An exception leaving a thread would end the whole process, so the text is kept
                // and checked after the join.
                failures[job] = error.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int job = 0; job < threadCount; ++job) {
        SCOPED_TRACE("job " + std::to_string(job));
        ASSERT_EQ(failures[job], "");
        EXPECT_TRUE(together[job].saved == alone[job].saved);
        EXPECT_EQ(together[job].identified.width, alone[job].identified.width);
        EXPECT_TRUE(together[job].loadedRows == alone[job].loadedRows);
        EXPECT_TRUE(together[job].fileRows == alone[job].fileRows);
        EXPECT_EQ(together[job].located, alone[job].located);
        EXPECT_FALSE(together[job].located.empty());
    }
}

}  // namespace

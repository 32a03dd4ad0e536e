// Loads, saves and identifications of different files in all three formats from 8 threads at
// once give exactly what the same work gives one job after another.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "filter/entry_points.h"
#include "host/file_service.h"
#include "tests/reliability/host_files.h"

namespace reliability {
namespace {

constexpr int threadCount = 8;
// The second round repeats a job while other threads may still be busy with theirs.
constexpr int roundsPerThread = 2;

// One page, the rectangle to cut from it, and how to save it.
struct Job {
    const char* page;
    int32_t left, top, width, height;
    int32_t format;
    int32_t viewPerspective;
};

// Different pages, sizes and formats, so that no two threads work on the same file.
const Job jobs[threadCount] = {
    {"tasn1-01.tif", 0, 0, 2550, 3300, formatCalsType1, 0},
    {"tasn1-02.tif", 0, 0, 2550, 3300, formatCalsTiled, 3},
    {"bzip2-1.tif", 0, 0, 2550, 3300, formatG4TileFile, 0},
    {"refcard-1.tif", 100, 50, 1700, 2300, formatCalsTiled, 8},
    {"mime-02.tif", 0, 0, 3388, 4384, formatCalsType1, 5},
    {"dither.tif", 0, 0, 1800, 1400, formatG4TileFile, 0},
    {"refcard-1.tif", 0, 0, 2479, 3508, formatCalsType1, 1},
    {"drawing-e.tif", 6000, 2000, 2000, 1600, formatCalsTiled, 0},
};

// Everything a job produced.
struct Product {
    ResultCode saved = 0;
    uint64_t fileDigest = 0;
    ResultCode identified = 0;
    FileInfo info{};
    ResultCode loaded = 0;
    int32_t width = 0, height = 0, viewPerspective = 0;
    uint64_t pixelDigest = 0;

    // The info records are compared as raw bytes, so every field counts. They start zeroed, which
    // keeps fields that the call leaves alone equal on both sides.
    bool operator==(const Product& other) const {
        return saved == other.saved && fileDigest == other.fileDigest &&
               identified == other.identified &&
               std::memcmp(&info, &other.info, sizeof info) == 0 && loaded == other.loaded &&
               width == other.width && height == other.height &&
               viewPerspective == other.viewPerspective && pixelDigest == other.pixelDigest;
    }
};

// Saves, then digests, identifies and loads the file just written, so each step depends on the
// save. Results are recorded and not checked here, which leaves the verdict to the test after the
// threads have ended. The path must belong to this run alone.
Product runJob(const seeds::Image& image, const Job& job, const std::string& path) {
    Product product;
    product.saved = saveImage(image, job.format, path, job.viewPerspective);
    product.fileDigest = digestBytes(readWholeFile(path));
    int32_t file = fileOpen(path.c_str(), fileFlagsForLoad, fileModeRead);
    InfoRequest request{};
    request.file = file;
    request.info = &product.info;
    product.identified = fltInfo(&request);
    fileClose(file);
    Loaded loaded;
    loadFile(path, loaded);
    product.loaded = loaded.result;
    product.width = loaded.bitmap.width;
    product.height = loaded.bitmap.height;
    product.viewPerspective = loaded.bitmap.viewPerspective;
    product.pixelDigest = digestPixels(loaded.bitmap);
    return product;
}

TEST(Concurrency, EightThreadsGiveWhatOneJobAfterAnotherGives) {
    TempFolder folder;
    std::vector<seeds::Image> images;
    for (const Job& job : jobs) {
        // Pages are read and cropped before any thread starts; afterwards the threads share the
        // images and only read them.
        seeds::Image page = readPage(job.page);
        ASSERT_FALSE(page.pixels.empty()) << job.page;
        images.push_back(seeds::cropImage(page, job.left, job.top, job.width, job.height));
    }
    std::vector<Product> serial;
    for (int i = 0; i < threadCount; ++i) {
        serial.push_back(runJob(images[i], jobs[i], folder.path("serial-" + std::to_string(i))));
        // Without these checks, a job that failed the same way in both runs would count as equal.
        EXPECT_EQ(serial.back().saved, resultSuccess) << jobs[i].page;
        EXPECT_EQ(serial.back().loaded, resultSuccess) << jobs[i].page;
    }

    // Sized in advance, so the outer vector never grows while threads run and each one appends
    // only to its own entry.
    std::vector<std::vector<Product>> concurrent(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // The index is captured by value because the loop goes on changing it; the other variables
        // outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < roundsPerThread; ++round) {
                // Thread 3 writes thread-3-0 and then thread-3-1, so no two runs share a file.
                std::string name = "thread-" + std::to_string(i) + "-" + std::to_string(round);
                concurrent[i].push_back(runJob(images[i], jobs[i], folder.path(name)));
            }
        });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();

    for (int i = 0; i < threadCount; ++i) {
        for (const Product& product : concurrent[i]) {
            EXPECT_TRUE(product == serial[i]) << "job " << i << " (" << jobs[i].page << ")";
        }
    }
}

}  // namespace
}  // namespace reliability

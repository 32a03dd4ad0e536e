// Loading through the public API against loading through fltLoad: the same file of each format,
// from its path through both, and from memory through the API; libtiff decoding the page's own
// TIFF file runs beside them as the anchor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "filter/entry_points.h"
#include "platform/bitmap.h"
#include "testing/support/cals_image_view.h"
#include "testing/support/whole_files.h"
#include "testing/tiff_oracle.h"

namespace {

// Base names of TIFF files in the test data directory; they also become part of the benchmark
// names.
const char* const pages[] = {"drawing-e", "tasn1-01"};
const int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE};

// What one page and format need for every benchmark: the saved file by path and in memory, the
// original TIFF bytes, and the pixel count used for throughput.
struct SavedPage {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> tiff;
    int64_t pixels = 0;
};

// Holds pointers, so the references that savedPage returns stay valid when the vector grows. main
// walks it at the end to remove the temporary files.
std::vector<std::pair<std::string, SavedPage*>> made;

// The page saved in the format into a temporary file, once per page and format.
const SavedPage& savedPage(const std::string& name, int32_t format) {
    // The format number follows the name after a dot, so one page saved in three formats makes
    // three entries.
    const std::string key = name + "." + std::to_string(format);
    for (const auto& entry : made)
        if (entry.first == key) return *entry.second;
    const std::string tiffPath = std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif";
    oracle::Page page;
    if (!oracle::readPage(tiffPath, page)) throw std::runtime_error("cannot read " + name);
    cals_image image = test_support::imageViewOf(page.image);
    auto* saved = new SavedPage;
    char path[] = "/tmp/apibench-XXXXXX";
    // mkstemp replaces the X's in `path` with a unique name and creates the file. Only the name is
    // wanted, so the descriptor is closed and cals_save_file opens the path itself.
    int descriptor = mkstemp(path);
    if (descriptor < 0) throw std::runtime_error("no temporary file");
    close(descriptor);
    saved->path = path;
    if (cals_save_file(path, &image, format, nullptr) != CALS_OK)
        throw std::runtime_error("the page does not save");
    // Read back from the file, so the memory benchmark loads exactly the bytes that the path
    // benchmarks do.
    saved->bytes = test_support::readWholeFile(path);
    saved->tiff = test_support::readWholeFile(tiffPath);
    saved->pixels = int64_t{image.width} * image.height;
    // Added only after every step has succeeded, so a later call cannot find a half-made page.
    made.push_back({key, saved});
    return *saved;
}

void finish(benchmark::State& state, const SavedPage& page) {
    // Items are pixels, which makes the reported rate pixels per second and lets pages of
    // different sizes be compared.
    state.SetItemsProcessed(state.iterations() * page.pixels);
    state.SetLabel(std::to_string(page.bytes.size()) + " bytes");
}

void fltLoadFromPath(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    // Fetched before the loop, so that making the page on first use is not timed.
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        // The records start from zero in each round, so nothing is carried over from the load
        // before.
        Bitmap bitmap{};
        FileInfo info{};
        LoadRequest request{};
        request.fileName = page.path.c_str();
        request.bitmap = &bitmap;
        request.info = &info;
        request.loadParam2 = threads;
        // fltLoad reports success as 1, unlike the public calls, which return CALS_OK.
        if (fltLoad(&request) != 1) state.SkipWithError("fltLoad failed");
        benchmark::DoNotOptimize(bitmap.pixels);
        // Released inside the loop, so the cost of freeing is part of the measured time, as it is
        // in the API benchmarks.
        bitmapRelease(&bitmap);
    }
    finish(state, page);
}

void apiLoadFromPath(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    const cals_load_options options{0, threads};
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        cals_image image{};
        // Opens and reads the path in every round, as fltLoad does, so that the two differ only in
        // the way in.
        if (cals_load_file(page.path.c_str(), &options, &image) != CALS_OK)
            state.SkipWithError("cals_load_file failed");
        benchmark::DoNotOptimize(image.pixels);
        cals_image_free(&image);
    }
    finish(state, page);
}

void apiLoadFromMemory(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    const cals_load_options options{0, threads};
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        cals_image image{};
        // The bytes are already in memory, so the difference from the path benchmark shows the
        // cost of opening and reading the file.
        if (cals_load_memory(page.bytes.data(), page.bytes.size(), &options, &image) != CALS_OK)
            state.SkipWithError("cals_load_memory failed");
        benchmark::DoNotOptimize(image.pixels);
        cals_image_free(&image);
    }
    finish(state, page);
}

void libtiffFromMemory(benchmark::State& state, const char* name) {
    // Fetched for its TIFF bytes and pixel count; the saved CALS file is not decoded here.
    const SavedPage& page = savedPage(name, CALS_FORMAT_TYPE1);
    oracle::Image image;
    oracle::Page decoded;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", decoded))
        state.SkipWithError("no page");
    // Sized once from a page decoded beforehand and then reused, so the loop does not allocate the
    // output image itself.
    image = oracle::Image(decoded.image.width, decoded.image.height);
    for (auto _ : state) {
        if (!oracle::libtiffDecodeFile(page.tiff, image)) state.SkipWithError("libtiff failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    finish(state, page);
}

// Registers 19 benchmarks for each page: one for libtiff, and three ways of loading for each of
// three formats and two thread settings. With two pages that makes 38.
void registerAll() {
    for (const char* name : pages) {
        // Real time is measured throughout, because the CPU time of the calling thread would leave
        // out work done on other threads.
        benchmark::RegisterBenchmark((std::string("libtiff/tiff/") + name).c_str(),
                                     libtiffFromMemory, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // One thread, where the cost of each call shows plainly, and one per core (0).
        for (int32_t threads : {1, 0}) {
            for (int32_t format : formats) {
                // The parts after the kind of load are format, page and threads, as in
                // "/drawing-e/threads:1" after the format number, so a filter can pick out any of
                // them.
                const std::string suffix = "/" + std::to_string(format) + "/" + name +
                                           "/threads:" + std::to_string(threads);
                benchmark::RegisterBenchmark(("fltLoad/path" + suffix).c_str(), fltLoadFromPath,
                                             name, format, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("cals_load/path" + suffix).c_str(), apiLoadFromPath,
                                             name, format, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("cals_load/memory" + suffix).c_str(),
                                             apiLoadFromMemory, name, format, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registering only stores names and arguments. The pages are made when a benchmark first runs,
    // so a filtered run prepares just the files it needs.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done after the run, since the path benchmarks reopen these files in every round.
    for (const auto& entry : made) std::remove(entry.second->path.c_str());
    return 0;
}

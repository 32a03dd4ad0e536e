// Loading through the public API against loading through fltLoad: the same file of each format,
// from its path through both, and from memory through the API; libtiff decoding the page's own
// TIFF file runs beside them as the anchor. Saving a page to a path, through the one output
// writer, runs beside the same bytes written in place and libtiff writing its own file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "coding/bitmap.h"
#include "filter/entry_points.h"
#include "tests/support/cals_image_view.h"
#include "tests/support/tiff_oracle.h"
#include "tests/support/whole_files.h"

namespace {

const char* const pages[] = {"drawing-e", "tasn1-01"};
const int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE};

// A corpus page as the load benchmarks need it: the file in one format on disk, the same bytes in
// memory, and the source TIFF for libtiff. pixels is the page's area, from which the rate is
// computed.
struct SavedPage {
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> tiff;
    int64_t pixels = 0;
};

// The cache behind savedPage, searched in order since it holds at most six entries (two pages in
// three formats). It keeps pointers so that the references savedPage returns stay good when the
// vector grows. The pages live until the process ends, and main deletes their files.
std::vector<std::pair<std::string, SavedPage*>> made;

// The page saved in the format into a temporary file, once per page and format.
const SavedPage& savedPage(const std::string& name, int32_t format) {
    const std::string key = name + "." + std::to_string(format);
    // The benchmark library may call a function several times while it settles the iteration
    // count; without this lookup each call would decode and save the page again.
    for (const auto& entry : made)
        if (entry.first == key) return *entry.second;
    const std::string tiffPath = std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif";
    oracle::Page page;
    if (!oracle::readPage(tiffPath, page)) throw std::runtime_error("cannot read " + name);
    cals_image image = test_support::imageViewOf(page.image);
    auto* saved = new SavedPage;
    char path[] = "/tmp/apibench-XXXXXX";
    int descriptor = mkstemp(path);
    if (descriptor < 0) throw std::runtime_error("no temporary file");
    // mkstemp creates the file to reserve a unique name. Only the name is wanted, as the save
    // below goes by the path.
    close(descriptor);
    saved->path = path;
    if (cals_save_file(path, &image, format, nullptr) != CALS_OK)
        throw std::runtime_error("the page does not save");
    saved->bytes = test_support::readWholeFile(path);
    saved->tiff = test_support::readWholeFile(tiffPath);
    // Widened before the multiplication, so that a page of 50000 by 50000 gives 2500000000 and
    // does not overflow 32 bits.
    saved->pixels = int64_t{image.width} * image.height;
    made.push_back({key, saved});
    return *saved;
}

// Called after the timed loop, when the iteration count is final. Items are pixels, so the rate
// reads as pixels per second: 100 iterations of a 1000 by 2000 page count 200000000. The label
// gives the size of the saved file, not of the pixels.
void finish(benchmark::State& state, const SavedPage& page) {
    state.SetItemsProcessed(state.iterations() * page.pixels);
    state.SetLabel(std::to_string(page.bytes.size()) + " bytes");
}

void fltLoadFromPath(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    // Runs before the loop, so making the file is not timed; loading the page and releasing it
    // are.
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        Bitmap bitmap{};
        FileInfo info{};
        LoadRequest request{};
        request.fileName = page.path.c_str();
        request.bitmap = &bitmap;
        request.info = &info;
        request.loadParam2 = threads;
        if (fltLoad(&request) != 1) state.SkipWithError("fltLoad failed");
        // Makes the compiler treat the pixels pointer as used, so that the work behind it cannot
        // be optimised away.
        benchmark::DoNotOptimize(bitmap.pixels);
        bitmapRelease(&bitmap);
    }
    finish(state, page);
}

void apiLoadFromPath(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    const cals_load_options options{0, threads};
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        cals_image image{};
        if (cals_load_file(page.path.c_str(), &options, &image) != CALS_OK)
            state.SkipWithError("cals_load_file failed");
        benchmark::DoNotOptimize(image.pixels);
        cals_image_free(&image);
    }
    finish(state, page);
}

// Loads from the bytes that savedPage read back from the file, so the difference from
// apiLoadFromPath shows what going through the path costs.
void apiLoadFromMemory(benchmark::State& state, const char* name, int32_t format, int32_t threads) {
    const cals_load_options options{0, threads};
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        cals_image image{};
        if (cals_load_memory(page.bytes.data(), page.bytes.size(), &options, &image) != CALS_OK)
            state.SkipWithError("cals_load_memory failed");
        benchmark::DoNotOptimize(image.pixels);
        cals_image_free(&image);
    }
    finish(state, page);
}

// The locate step alone (headers, tables and every tile's place; nothing decoded): the walk
// that a load begins with, where its own cost shows.
void apiLocateFromMemory(benchmark::State& state, const char* name, int32_t format) {
    const SavedPage& page = savedPage(name, format);
    for (auto _ : state) {
        cals_layout layout{};
        if (cals_locate_memory(page.bytes.data(), page.bytes.size(), &layout) != CALS_OK)
            state.SkipWithError("cals_locate_memory failed");
        benchmark::DoNotOptimize(layout.piece_count);
        cals_layout_free(&layout);
    }
    finish(state, page);
}

void libtiffFromMemory(benchmark::State& state, const char* name) {
    const SavedPage& page = savedPage(name, CALS_FORMAT_TYPE1);
    oracle::Image image;
    oracle::Page decoded;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", decoded))
        state.SkipWithError("no page");
    // The page was read above only to learn its size. Each timed decode writes into this one
    // image, so its allocation is not measured.
    image = oracle::Image(decoded.image.width, decoded.image.height);
    for (auto _ : state) {
        if (!oracle::libtiffDecodeFile(page.tiff, image)) state.SkipWithError("libtiff failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    finish(state, page);
}

// Saves: through the one output writer (synced, renamed into place), against the same bytes
// written in place with no sync (how a save wrote before) and against libtiff's Group 4 file.
std::string savedFileName() {
    // One fixed name serves the save benchmarks: they run one after another, each iteration
    // replaces the file, and each benchmark removes it at its end.
    return (std::filesystem::temp_directory_path() / "apibench-saved").string();
}

bool writeInPlace(const std::string& path, const void* data, std::size_t size) {
    // O_TRUNC empties the file left by the iteration before, so that a shorter output keeps no old
    // tail.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return false;
    const bool written = ::write(file, data, size) == static_cast<ssize_t>(size);
    // close stands first so that it runs even after a failed write; the other order would leak the
    // descriptor then.
    return ::close(file) == 0 && written;
}

void apiSaveToPath(benchmark::State& state, const char* name, int32_t format) {
    oracle::Page page;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", page))
        state.SkipWithError("no page");
    const cals_image image = test_support::imageViewOf(page.image);
    const std::string path = savedFileName();
    for (auto _ : state) {
        if (cals_save_file(path.c_str(), &image, format, nullptr) != CALS_OK)
            state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{image.width} * image.height);
    std::remove(path.c_str());
}

// Encodes to memory and writes the result with writeInPlace, both inside the timed loop, so that
// it can be set against apiSaveToPath, which does the whole save in one call.
void apiSaveInPlace(benchmark::State& state, const char* name, int32_t format) {
    oracle::Page page;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", page))
        state.SkipWithError("no page");
    const cals_image image = test_support::imageViewOf(page.image);
    const std::string path = savedFileName();
    for (auto _ : state) {
        void* data = nullptr;
        size_t size = 0;
        if (cals_save_memory(&image, format, nullptr, &data, &size) != CALS_OK ||
            !writeInPlace(path, data, size))
            state.SkipWithError("the save failed");
        cals_free(data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{image.width} * image.height);
    std::remove(path.c_str());
}

void libtiffSaveInPlace(benchmark::State& state, const char* name) {
    oracle::Page page;
    if (!oracle::readPage(std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif", page))
        state.SkipWithError("no page");
    const std::string path = savedFileName();
    for (auto _ : state) {
        const std::vector<uint8_t> file = oracle::libtiffEncodeFile(page.image);
        if (!writeInPlace(path, file.data(), file.size())) state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{page.image.width} * page.image.height);
    std::remove(path.c_str());
}

// Registers ten benchmarks: for each of two pages, one for libtiff and two ways of saving in each
// of two formats. They are timed by the wall clock, because waiting for the disk uses no CPU time
// and would not show otherwise.
void registerSaves() {
    for (const char* name : pages) {
        // The library copies the benchmark's name, so a temporary string will do. The page name is
        // passed on as a pointer and must stay valid until the run, as the literals in pages do.
        benchmark::RegisterBenchmark((std::string("libtiff/save/") + name).c_str(),
                                     libtiffSaveInPlace, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int32_t format : {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2}) {
            const std::string suffix = "/" + std::to_string(format) + "/" + name;
            benchmark::RegisterBenchmark(("cals_save/path" + suffix).c_str(), apiSaveToPath, name,
                                         format)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("cals_save/memory+write" + suffix).c_str(),
                                         apiSaveInPlace, name, format)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

// After the ten saves, adds for each page one libtiff decode, three locates and 18 loads (two
// thread counts, three formats, three ways to load): 44 for the two pages.
void registerAll() {
    registerSaves();
    for (const char* name : pages) {
        benchmark::RegisterBenchmark((std::string("libtiff/tiff/") + name).c_str(),
                                     libtiffFromMemory, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int32_t format : formats) {
            benchmark::RegisterBenchmark(
                ("cals_locate/memory/" + std::to_string(format) + "/" + name).c_str(),
                apiLocateFromMemory, name, format)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
        // One thread, where the cost of each call shows plainly, and one per core (0).
        for (int32_t threads : {1, 0}) {
            for (int32_t format : formats) {
                const std::string suffix = "/" + std::to_string(format) + "/" + name +
                                           "/threads:" + std::to_string(threads);
                // Real time matters most here: by default CPU time is taken from the benchmark's
                // own thread and would miss work done on others.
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
    // Registration must come before the run, which sees only what is registered by then.
    // Initialize takes the library's own flags, such as a filter, from the command line.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // This must follow the run, since the path benchmarks load these files during it. made holds
    // only the pages that the chosen benchmarks asked for, so a filtered run has fewer files to
    // delete.
    for (const auto& entry : made) std::remove(entry.second->path.c_str());
    return 0;
}

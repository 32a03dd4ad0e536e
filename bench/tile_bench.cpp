// Tiled loading and saving of a large drawing through the codec service, on 1, 2, 4 and 8
// threads, with the speed-ups over one thread printed after the runs.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "coding/bitmap.h"
#include "host/codec_service.h"
#include "host/file_service.h"

namespace {

// Saving and loading both build their layout from this value, so the tiles are cut and read back
// at the same size.
constexpr int32_t benchTileSize = 512;

// The three vectors hold one entry per tile. saveTiles passes them to the codec by pointer, and
// loadDrawing takes the lengths and flags from here, so they must stay in step with tileFile.
struct Page {
    Bitmap bitmap{};
    std::string tileFile;  // the page saved as tiles, for the loads
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> flags;
};

// Decodes strip 0 only, so the file must hold the whole page, at one bit per pixel, in a single
// strip. Failures are thrown as exceptions.
void readPage(const char* path, Bitmap& bitmap) {
    TIFF* tiff = TIFFOpen(path, "r");
    if (tiff == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Rounds up to whole bytes: a width of 1001 gives 1008 / 8 = 126.
    std::size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    tmsize_t got = TIFFReadEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    // Closed before the result is checked, so that the throw does not leave the file open.
    TIFFClose(tiff);
    if (got < 0) throw std::runtime_error(std::string("cannot decode ") + path);
    if (bitmapAllocate(&bitmap, static_cast<int32_t>(width), static_cast<int32_t>(height)) != 1) {
        throw std::runtime_error("no memory for the page");
    }
    // Copied row by row because the bitmap's stride may be larger than the packed row.
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(bitmap.pixels + y * static_cast<std::size_t>(bitmap.stride),
                    &rows[y * rowBytes], rowBytes);
    }
}

// Rounds up in both directions, so partial tiles at the right and bottom edges count: 5000 x 3000
// pixels make 10 x 6 = 60 tiles.
std::size_t tileCount(const Bitmap& bitmap) {
    return static_cast<std::size_t>((bitmap.width + benchTileSize - 1) / benchTileSize) *
           static_cast<std::size_t>((bitmap.height + benchTileSize - 1) / benchTileSize);
}

int32_t saveTiles(int32_t file, Page& page, int32_t threads) {
    TileLayout layout{benchTileSize, benchTileSize, page.offsets.data(), page.lengths.data(), 0};
    SaveRequest request{};
    return g4SaveTiles(&request, file, &page.bitmap, &layout, page.flags.data(), 0, 1, 129, threads,
                       0, 0, 0, 0, 0, 0);
}

// Stays null until page() has finished, so main can tell whether there is a tile file to remove
// without building the page just to ask.
Page* madePage = nullptr;

// Prepares the page on the first call, before the caller's timed loop, and returns the same one
// afterwards. It is never deleted, so main can still read the file name after the runs.
Page& page() {
    static Page* instance = [] {
        auto* made = new Page;
        readPage(CALS_BENCH_PAGE, made->bitmap);
        std::size_t tiles = tileCount(made->bitmap);
        made->offsets.resize(tiles);
        made->lengths.resize(tiles);
        made->flags.resize(tiles);
        char name[] = "/tmp/tilebench-XXXXXX";
        int descriptor = mkstemp(name);
        if (descriptor < 0) throw std::runtime_error("no temporary file");
        // mkstemp is used to create a unique file; its descriptor is not needed, as fileOpen opens
        // the file by name.
        close(descriptor);
        made->tileFile = name;
        int32_t file = fileOpen(name, fileFlagsForSave, fileModeWrite);
        if (saveTiles(file, *made, 0) != 1) throw std::runtime_error("the page does not save");
        fileClose(file);
        madePage = made;
        return made;
    }();
    return *instance;
}

void saveDrawing(benchmark::State& state) {
    Page& drawing = page();
    char name[] = "/tmp/tilebench-save-XXXXXX";
    int descriptor = mkstemp(name);
    close(descriptor);
    int32_t file = fileOpen(name, fileFlagsForSave, fileModeWrite);
    for (auto _ : state) {
        // Rewinds so that every iteration writes over the same range instead of making the file
        // longer.
        fileSeek(file, 0, seekFromStart);
        if (saveTiles(file, drawing, static_cast<int32_t>(state.range(0))) != 1) {
            state.SkipWithError("save failed");
        }
    }
    fileClose(file);
    std::remove(name);
    state.counters["tiles"] = static_cast<double>(tileCount(drawing.bitmap));
}

void loadDrawing(benchmark::State& state) {
    Page& drawing = page();
    int32_t file = fileOpen(drawing.tileFile.c_str(), fileFlagsForLoad, fileModeRead);
    StreamDescriptor descriptor{};
    descriptor.format = 70;
    descriptor.width = drawing.bitmap.width;
    descriptor.height = drawing.bitmap.height;
    descriptor.bitsPerPixel = 1;
    descriptor.dataOffset = 0;
    // The tiles follow one another from the start of the file.
    std::vector<uint32_t> offsets(drawing.lengths.size());
    // Each offset is the sum of the lengths before it: lengths 100, 250 and 80 give 0, 100 and
    // 350.
    uint32_t running = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        offsets[i] = running;
        running += drawing.lengths[i];
    }
    // The load gets copies, so the arrays shared through page() cannot be changed by it.
    std::vector<uint32_t> lengths = drawing.lengths;
    std::vector<uint8_t> flags = drawing.flags;
    TileLayout layout{benchTileSize, benchTileSize, offsets.data(), lengths.data(),
                      static_cast<int32_t>(offsets.size())};
    for (auto _ : state) {
        Bitmap loaded{};
        LoadRequest request{};
        FileInfo info{};
        if (g4LoadTiles(&request, file, &descriptor, &layout, &info, &loaded, 0, 0,
                        static_cast<int32_t>(state.range(0)), flags.data()) != 1) {
            state.SkipWithError("load failed");
        }
        // Released in every iteration, or the loaded bitmaps would pile up; the release is part of
        // the measured time.
        bitmapRelease(&loaded);
    }
    fileClose(file);
}

// On 1, 2, 4 and 8 threads, timed by the clock on the wall.
void onThreadCounts(benchmark::internal::Benchmark* benchmark) {
    // Wall time is needed because the CPU time of the calling thread would not show the gain from
    // others. UseRealTime also adds "/real_time" to the names, which printSpeedUps relies on.
    benchmark->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(saveDrawing)->Apply(onThreadCounts);
BENCHMARK(loadDrawing)->Apply(onThreadCounts);

// Prints the runs as usual and keeps their real times for the speed-ups: the median of the
// repetitions when there are several.
class SpeedUpReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.run_name.str();
            // Single repetitions are collected as samples, while the library's own median arrives
            // as a separate aggregate run. Both are stored under the run name, such as
            // saveDrawing/4/real_time.
            if (run.run_type == Run::RT_Iteration) {
                samples_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The speed-ups mean what they say only while that many cores are free: the processor
    // count is printed beside them.
    void printSpeedUps() const {
        std::printf("processors reported by the system: %u\n", std::thread::hardware_concurrency());
        for (const char* operation : {"saveDrawing", "loadDrawing"}) {
            std::string name(operation);
            double one = timeOf(name + "/1/real_time");
            // Without a one-thread time, for instance when a filter left it out, there is no base
            // to compare with.
            if (one <= 0) continue;
            std::printf("%s: 1 thread %.1f ms", operation, one);
            for (int threads : {2, 4, 8}) {
                double time = timeOf(name + "/" + std::to_string(threads) + "/real_time");
                // Going from 800 ms to 200 ms prints as 4.00x.
                if (time > 0) std::printf(", %d: %.1f ms (%.2fx)", threads, time, one / time);
            }
            std::printf("\n");
        }
    }

  private:
    // Prefers the library's median and otherwise takes the middle sample, which for an even count
    // is the upper one: the third smallest of four. Returns 0 when the name was not run.
    double timeOf(const std::string& name) const {
        auto median = medians_.find(name);
        if (median != medians_.end()) return median->second;
        auto samples = samples_.find(name);
        if (samples == samples_.end() || samples->second.empty()) return 0;
        std::vector<double> sorted = samples->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Stops at a mistyped option before any page is loaded.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSpeedUps();
    if (madePage != nullptr) std::remove(madePage->tileFile.c_str());
    benchmark::Shutdown();
    return 0;
}

// Group 4 coding speed per corpus page: ours and libtiff in the same run.
// Each benchmark times both coders on the same page; the reported time is ours, and the
// counters give both mean times per page and the ratio libtiff / ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "codec/g4codec.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/tiff_oracle.h"

namespace {

using Clock = std::chrono::steady_clock;

using corpus::pageNames;

struct LoadedPage {
    oracle::Page page;
    std::vector<uint8_t> tiffFile;  // the page's stream in a TIFF file, for libtiff's decoder
};

// Loads a page on first use and keeps it, so that the decode and encode benchmarks of one page
// share it. The reference holds only until another page is added, because the vector may then move
// its entries; callers fetch it once at the start of a run and load nothing else meanwhile.
const LoadedPage& loadPage(const std::string& name) {
    static std::vector<std::pair<std::string, LoadedPage>> pages;
    for (const auto& entry : pages)
        if (entry.first == name) return entry.second;
    LoadedPage loaded;
    loaded.page = corpus::readPage(name);
    // A Group 4 stream does not carry its own dimensions, so the wrapper needs the width and
    // height for libtiff.
    loaded.tiffFile =
        oracle::wrapStream(loaded.page.stream, loaded.page.image.width, loaded.page.image.height);
    pages.emplace_back(name, std::move(loaded));
    return pages.back().second;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Takes totals in seconds: 0.5 and 1.5 over 100 iterations give 5 ms, 15 ms and a ratio of 3. The
// ratio is 0 if no time of ours was recorded.
void report(benchmark::State& state, double ours, double theirs) {
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours / n;
    state.counters["libtiff_ms"] = 1e3 * theirs / n;
    state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
}

void decodePage(benchmark::State& state, const std::string& name) {
    const LoadedPage& loaded = loadPage(name);
    const oracle::Image& reference = loaded.page.image;
    // Both targets are allocated before the loop and overwritten by each iteration.
    oracle::Image ours(reference.width, reference.height);
    oracle::Image theirs(reference.width, reference.height);
    double oursTotal = 0;
    double theirsTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const g4::Status status =
            g4::decode(loaded.page.stream.data(), loaded.page.stream.size(), ours.width,
                       ours.height, ours.pixels.data(), ours.stride);
        const auto middle = Clock::now();
        const bool ok = oracle::libtiffDecodeFile(loaded.tiffFile, theirs);
        const auto end = Clock::now();
        // Checked after the last clock reading, so the test costs neither coder time.
        if (status != g4::statusOk || !ok) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(ours.pixels.data());
        benchmark::DoNotOptimize(theirs.pixels.data());
        state.SetIterationTime(seconds(start, middle));
        oursTotal += seconds(start, middle);
        theirsTotal += seconds(middle, end);
    }
    // Compares the result of the last iteration only, outside the measured time.
    if (ours.pixels != reference.pixels) state.SkipWithError("our pixels differ");
    report(state, oursTotal, theirsTotal);
}

void encodePage(benchmark::State& state, const std::string& name) {
    const oracle::Image& image = loadPage(name).page.image;
    std::vector<uint8_t> stream;
    double oursTotal = 0;
    double theirsTotal = 0;
    for (auto _ : state) {
        // Empties the vector but keeps its capacity, so later iterations need not grow it again.
        // libtiff's result is a new vector each time, made within its interval.
        stream.clear();
        const auto start = Clock::now();
        const g4::Status status =
            g4::encode(image.pixels.data(), image.stride, image.width, image.height, stream);
        const auto middle = Clock::now();
        std::vector<uint8_t> file = oracle::libtiffEncodeFile(image);
        const auto end = Clock::now();
        if (status != g4::statusOk || file.empty()) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(stream.data());
        benchmark::DoNotOptimize(file.data());
        state.SetIterationTime(seconds(start, middle));
        oursTotal += seconds(start, middle);
        theirsTotal += seconds(middle, end);
    }
    report(state, oursTotal, theirsTotal);
}

// Initialised before main, so the benchmarks are known when BENCHMARK_MAIN runs them. The name is
// passed on as the extra argument of decodePage and encodePage.
const bool registered = [] {
    for (const char* name : pageNames) {
        benchmark::RegisterBenchmark((std::string("decode/") + name).c_str(), decodePage, name)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("encode/") + name).c_str(), encodePage, name)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

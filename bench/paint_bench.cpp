// Row painting alone: the changing elements of every row of each corpus page, found once, then
// painted into packed rows again and again; reports each page's best time. Before each timed
// pass the other pages are painted untimed, as a decoder would run other code between two
// pages: repeating one page back to back lets the branch predictor learn it, which flatters
// painters that branch on the data.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "codec/changing_elements.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/tiff_oracle.h"

namespace {

using corpus::pageNames;

// A page's changing elements, row after row, with each row's start and count, and the rows
// they are painted into.
struct ChangePage {
    oracle::Image image;
    std::vector<int32_t> changes;
    std::vector<std::size_t> starts;
    std::vector<int> counts;
    oracle::Image painted;
};

ChangePage loadChanges(const std::string& name) {
    const oracle::Page page = corpus::readPage(name);
    ChangePage result;
    result.image = page.image;
    result.painted = oracle::Image(page.image.width, page.image.height);
    const int32_t width = page.image.width;
    // findChanges may write three entries past the count.
    std::vector<int32_t> row(std::size_t(width) + 4);
    for (int32_t y = 0; y < page.image.height; ++y) {
        const int count = g4::findChanges(page.image.row(y), width, row.data());
        result.starts.push_back(result.changes.size());
        result.counts.push_back(count);
        result.changes.insert(result.changes.end(), row.begin(), row.begin() + count);
    }
    return result;
}

std::vector<ChangePage>& corpus() {
    static std::vector<ChangePage> pages = [] {
        std::vector<ChangePage> loaded;
        for (const char* name : pageNames) loaded.push_back(loadChanges(name));
        return loaded;
    }();
    return pages;
}

void paintAll(ChangePage& page) {
    oracle::Image& painted = page.painted;
    for (int32_t y = 0; y < painted.height; ++y) {
        g4::paintRow(page.changes.data() + page.starts[y], page.counts[y], painted.width,
                     painted.row(y));
    }
    benchmark::DoNotOptimize(painted.pixels.data());
    benchmark::ClobberMemory();
}

void paintPage(benchmark::State& state, std::size_t index) {
    std::vector<ChangePage>& pages = corpus();
    ChangePage& page = pages[index];
    double best = std::numeric_limits<double>::max();
    for (auto _ : state) {
        for (std::size_t other = 0; other < pages.size(); ++other)
            if (other != index) paintAll(pages[other]);
        const auto start = std::chrono::steady_clock::now();
        paintAll(page);
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    if (page.painted.pixels != page.image.pixels) state.SkipWithError("painted pixels differ");
    state.counters["best_ms"] = 1e3 * best;
    state.counters["changes_per_row"] =
        static_cast<double>(page.changes.size()) / static_cast<double>(page.image.height);
}

const bool registered = [] {
    for (std::size_t i = 0; i < std::size(pageNames); ++i) {
        benchmark::RegisterBenchmark((std::string("paint/") + pageNames[i]).c_str(), paintPage, i)
            ->UseManualTime()
            ->Iterations(50)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();

// A check against a load: the same file of each format, in memory, checked (walked and every
// piece decoded, one row or tile at a time) and loaded through the public API on one thread;
// libtiff decoding the page's own TIFF file runs beside them as the anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_check.h"
#include "tests/support/cals_image_view.h"
#include "tests/support/tiff_oracle.h"
#include "tests/support/whole_files.h"

namespace {

const char* const pages[] = {"drawing-e", "tasn1-01"};
const int32_t formats[] = {CALS_FORMAT_TYPE1, CALS_FORMAT_TYPE2, CALS_FORMAT_G4TILE};

std::string tiffPath(const std::string& name) {
    return std::string(CALS_TEST_DATA_DIR) + "/" + name + ".tif";
}

// The page saved in the format, once per page and format.
const std::vector<uint8_t>& savedPage(const std::string& name, int32_t format) {
    // A std::map keeps its elements in place as it grows, so a returned reference stays good when
    // other pages are added later.
    static std::map<std::string, std::vector<uint8_t>> saved;
    std::vector<uint8_t>& bytes = saved[name + "." + std::to_string(format)];
    // An empty vector means the page is not made yet: operator[] has just created it, or an
    // earlier attempt threw before filling it.
    if (!bytes.empty()) return bytes;
    oracle::Page page;
    if (!oracle::readPage(tiffPath(name), page)) throw std::runtime_error("cannot read " + name);
    cals_image image = test_support::imageViewOf(page.image);
    void* data = nullptr;
    std::size_t size = 0;
    if (cals_save_memory(&image, format, nullptr, &data, &size) != CALS_OK)
        throw std::runtime_error("the page does not save");
    // Copied into the cache, because the buffer belongs to the library and goes back through
    // cals_free.
    bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    cals_free(data);
    return bytes;
}

void finish(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    // The rate is in bytes of the input, not pixels: 10 iterations over 50000 bytes count 500000.
    // A page's size can differ from format to format, so across formats compare times rather than
    // rates.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void checkFromMemory(benchmark::State& state, const char* name, int32_t format) {
    const std::vector<uint8_t>& bytes = savedPage(name, format);
    for (auto _ : state) {
        cals_report report{};
        // Two answers are tested: whether the call itself worked, and whether the worst thing it
        // found in the file is an error.
        if (cals_check_memory(bytes.data(), bytes.size(), nullptr, &report) != CALS_OK ||
            report.worst == CALS_SEVERITY_ERROR)
            state.SkipWithError("the check failed");
        benchmark::DoNotOptimize(report.worst);
        cals_report_free(&report);
    }
    finish(state, bytes);
}

void loadFromMemory(benchmark::State& state, const char* name, int32_t format) {
    // The 1 is the thread count. Spread over several cores, the load's time could not be set
    // fairly against the check's.
    const cals_load_options options{0, 1};
    const std::vector<uint8_t>& bytes = savedPage(name, format);
    for (auto _ : state) {
        cals_image image{};
        if (cals_load_memory(bytes.data(), bytes.size(), &options, &image) != CALS_OK)
            state.SkipWithError("cals_load_memory failed");
        benchmark::DoNotOptimize(image.pixels);
        cals_image_free(&image);
    }
    finish(state, bytes);
}

void libtiffFromMemory(benchmark::State& state, const char* name) {
    // Read again at each call of this function, with no cache as in savedPage, but before the loop
    // and so untimed. readPage serves only to give the image its size, and the timed decodes then
    // reuse that one image.
    const std::vector<uint8_t> tiff = test_support::readWholeFile(tiffPath(name));
    oracle::Page page;
    if (!oracle::readPage(tiffPath(name), page)) state.SkipWithError("no page");
    oracle::Image image(page.image.width, page.image.height);
    for (auto _ : state) {
        if (!oracle::libtiffDecodeFile(tiff, image)) state.SkipWithError("libtiff failed");
        benchmark::DoNotOptimize(image.pixels.data());
    }
    finish(state, tiff);
}

// Registers 14 benchmarks: for each of two pages, one libtiff decode, then a check and a load in
// each of three formats. The check and the load of a format share a suffix and are registered side
// by side, so that their results are easy to compare.
void registerAll() {
    for (const char* name : pages) {
        benchmark::RegisterBenchmark((std::string("libtiff/tiff/") + name).c_str(),
                                     libtiffFromMemory, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int32_t format : formats) {
            const std::string suffix = "/" + std::to_string(format) + "/" + name;
            benchmark::RegisterBenchmark(("cals_check" + suffix).c_str(), checkFromMemory, name,
                                         format)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("cals_load" + suffix).c_str(), loadFromMemory, name,
                                         format)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The pages are encoded on first use inside a benchmark, not here, so a filtered run makes
    // only those it needs. They are kept in memory, which leaves no files to delete at the end.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

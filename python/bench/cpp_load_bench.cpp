// Loads files through the C++ API, one benchmark per file: the yardstick that load_bench.py
// holds the Python package's loads against.  cpp_load_bench [benchmark flags] FILE...
#include <benchmark/benchmark.h>

#include <string>

#include "calsfilter/calsfilter.hpp"

namespace {

void loadFile(benchmark::State& state, const std::string& path) {
    cals::LoadOptions options;
    options.threads = 1;
    for (auto _ : state) {
        cals::Image image = cals::load(path, options);
        benchmark::DoNotOptimize(image.pixels());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        benchmark::RegisterBenchmark(path.c_str(), loadFile, path)->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

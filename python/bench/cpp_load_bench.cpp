// Loads files through the C++ API: the yardstick that load_bench.py holds the Python package
// against. One benchmark per file, then "folder/N": every file loaded by N threads at once,
// each load on one decoding thread.  cpp_load_bench [benchmark flags] FILE...
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "calsfilter/calsfilter.hpp"

namespace {

cals::LoadOptions oneThread() {
    cals::LoadOptions options;
    options.threads = 1;
    return options;
}

void loadFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        cals::Image image = cals::load(path, oneThread());
        benchmark::DoNotOptimize(image.pixels());
    }
}

void loadFolder(benchmark::State& state, const std::vector<std::string>& paths) {
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < paths.size(); i = next++) {
                    cals::Image image = cals::load(paths[i], oneThread());
                    benchmark::DoNotOptimize(image.pixels());
                }
            });
        }
        for (std::thread& worker : workers) worker.join();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths(argv + 1, argv + argc);
    for (const std::string& path : paths)
        benchmark::RegisterBenchmark(path.c_str(), loadFile, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("folder", loadFolder, paths)
        ->Arg(1)
        ->Arg(8)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

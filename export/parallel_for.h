// Runs a job for every index of a range on a few threads; the first failure wins.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace cals::exports {

// `job(i)` for i in [0, count), on `threads` threads (0: one per core). Returns 1, or the
// result of a failed job (the others stop taking new indices).
inline int forEachIndex(std::size_t count, int threads,
                        const std::function<int(std::size_t)>& job) {
    std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads)
                                      : std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, count);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{1};
    auto work = [&] {
        for (std::size_t i = next++; i < count && failure.load() == 1; i = next++) {
            int result = job(i);
            if (result != 1) {
                int expected = 1;
                failure.compare_exchange_strong(expected, result);
            }
        }
    };
    if (workers <= 1) {
        work();
        return failure.load();
    }
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    return failure.load();
}

}  // namespace cals::exports

/*
 * The calling thread and its helpers draw item numbers from one shared atomic counter until it
 * passes the count, so a slow item holds up only the thread that took it.
 */
#include "coding/parallel_tiles.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

unsigned threadsForItems(std::size_t count, unsigned threads) {
    if (threads != threadsByWork) return threads;
    // 100 items give 100 / 32 = 3 threads; 20 give 0, which is raised to 1.
    std::size_t byWork = std::max<std::size_t>(1, count / minimumItemsPerThread);
    // hardware_concurrency may return 0 when the number of cores is unknown.
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min(byWork, cores));
}

void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& betweenItems) {
    threads = threadsForItems(count, threads);
    std::atomic<std::size_t> next{0};
    auto takeWork = [&]() {
        for (std::size_t item = next++; item < count; item = next++) work(item);
    };
    std::size_t helpers = std::min<std::size_t>(threads, count);
    // The calling thread counts as one; the test keeps 0 from wrapping round.
    helpers = helpers > 0 ? helpers - 1 : 0;
    std::vector<std::thread> running;
    try {
        running.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) running.emplace_back(takeWork);
    } catch (const std::exception&) {
        // Fewer threads than asked: those started and this one share the work.
    }
    for (std::size_t item = next++; item < count; item = next++) {
        work(item);
        if (betweenItems) betweenItems();
    }
    // Helpers use `next` and `work` by reference, so they must end before this returns.
    for (std::thread& thread : running) thread.join();
}

/*
 * Hands out item numbers from one atomic counter that the helpers and the calling thread share,
 * until `count` is reached. The helpers use the function's locals by reference, so it joins them
 * before it returns.
 */
#include "platform/parallel_tiles.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void runOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void()>& betweenItems) {
    std::atomic<std::size_t> next{0};
    auto takeWork = [&]() {
        for (std::size_t item = next++; item < count; item = next++) work(item);
    };
    std::size_t helpers = std::min<std::size_t>(threads, count);
    // The calling thread is one of `threads`: 8 threads for 3 items start 2 helpers, and 0 threads
    // start none.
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
    for (std::thread& thread : running) thread.join();
}

// Runs a job for every index of a range on a few threads; the first failure wins.
#pragma once

#include <cstddef>
#include <functional>

namespace cals::exports {

// `job(i)` for i in [0, count), on the calling thread and up to `threads - 1` others (0: one
// per core) kept from one call to the next. Returns 1, or the result of a failed job (no index
// is started after it). The caller takes every index no other thread has taken yet, so it
// never waits for a thread the system has not yet run.
int forEachIndex(std::size_t count, int threads, const std::function<int(std::size_t)>& job);

}  // namespace cals::exports

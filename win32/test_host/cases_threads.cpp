/*
 * Runs the round trips on several threads against one loaded filter. Each thread gets its own
 * ThreadWork with its own Checks, so results are counted without locks, and the caller reads them
 * only after the wait.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// WaitForMultipleObjects takes at most 64 handles, which limits this number.
constexpr int threadCount = 4;
constexpr int roundsPerThread = 3;

struct ThreadWork {
    const FilterModule* filter;
    const std::vector<int32_t>* formats;
    int index;
    Checks checks;
};

DWORD WINAPI runThread(void* parameter) {
    auto* work = static_cast<ThreadWork*>(parameter);
    HostCalls host(*work->filter, work->checks);
    work->checks.beginCase("thread " + std::to_string(work->index));
    for (int round = 0; round < roundsPerThread; ++round) {
        for (int32_t format : *work->formats) {
            // Each thread its own image size, so that a mix-up between threads shows.
            RoundTrip trip = roundTripsFor(format).front();
            // For a width of 700, threads 0 to 3 use 700, 708, 716 and 724.
            trip.image = makeDrawing(trip.image.width + 8 * work->index, trip.image.height);
            // The rounds of a thread reuse the same name, which works because checkRoundTrip
            // deletes the file.
            checkRoundTrip(
                host, work->checks, trip, format,
                "thread-" + std::to_string(work->index) + "-" + std::to_string(format) + ".img");
        }
    }
    work->checks.endCase();
    return 0;
}

}  // namespace

void runThreadCases(const FilterModule& filter, Checks& checks,
                    const std::vector<int32_t>& formats) {
    checks.beginCase(std::to_string(threadCount) + " threads save and load at the same time");
    // Sized once: the threads hold pointers to the elements, so the vector must not grow or go
    // away while they run.
    std::vector<ThreadWork> work(threadCount);
    std::vector<HANDLE> threads;
    for (int i = 0; i < threadCount; ++i) {
        work[i].filter = &filter;
        work[i].formats = &formats;
        work[i].index = i;
        HANDLE thread = CreateThread(nullptr, 0, runThread, &work[i], 0, nullptr);
        if (checks.check(thread != nullptr, "CreateThread")) threads.push_back(thread);
    }
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE thread : threads) CloseHandle(thread);
    for (const ThreadWork& done : work) {
        checks.equal(done.checks.failedCases(), 0,
                     "failed cases of thread " + std::to_string(done.index));
    }
    checks.endCase();
}

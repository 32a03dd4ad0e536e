#include "export/parallel_for.h"

#include <calsfilter/calsfilter.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace cals::exports {

namespace {

// One call's range of indices, shared between its caller and the helpers that join it.
struct Batch {
    const std::function<int(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::size_t helpersWanted = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{CALS_OK};
    std::size_t helpers = 0;  // guarded by the pool's mutex, as is `active`
    std::size_t active = 0;
    std::condition_variable helpersDone;

    // Runs indices until none is left or one has failed.
    void work() {
        for (std::size_t i = next++; i < count && failure.load() == CALS_OK; i = next++) {
            // An exception must not leave a helper's thread, which would end the process.
            int result = CALS_E_NO_MEMORY;
            try {
                result = (*job)(i);
            } catch (...) {
            }
            if (result != CALS_OK) {
                int expected = CALS_OK;
                failure.compare_exchange_strong(expected, result);
            }
        }
    }
};

// Threads kept for the whole process: starting them anew for every page cost more than a
// light page's work, and each keeps what its jobs cache per thread (a compressor's tables).
class WorkerPool {
  public:
    int run(std::size_t count, std::size_t helpersWanted,
            const std::function<int(std::size_t)>& job) {
        Batch batch;
        batch.job = &job;
        batch.count = count;
        batch.helpersWanted = helpersWanted;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch.helpersWanted = std::min(helpersWanted, startHelpers(helpersWanted));
            if (batch.helpersWanted > 0) waiting_.push_back(&batch);
        }
        wake_.notify_all();
        std::exception_ptr thrown;
        try {
            batch.work();
        } catch (...) {
            thrown = std::current_exception();  // passed on once no helper uses the batch
        }
        std::unique_lock<std::mutex> lock(mutex_);
        withdraw(batch);
        batch.helpersDone.wait(lock, [&] { return batch.active == 0; });
        if (thrown) std::rethrow_exception(thrown);
        return batch.failure.load();
    }

  private:
    // Starts threads until the pool holds `wanted` or no more can start (no memory for a
    // stack, the process's limit of threads): the batch then runs on the threads there are,
    // down to its caller's alone. Gives how many the pool holds.
    std::size_t startHelpers(std::size_t wanted) {
        try {
            while (threads_.size() < wanted) threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        return threads_.size();
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !waiting_.empty(); });
            Batch& batch = *waiting_.front();
            ++batch.active;
            if (++batch.helpers == batch.helpersWanted) withdraw(batch);
            lock.unlock();
            batch.work();
            lock.lock();
            // The caller may return as soon as this is zero: the batch is not touched again.
            if (--batch.active == 0) batch.helpersDone.notify_all();
        }
    }

    // No helper joins the batch any more.
    void withdraw(Batch& batch) {
        auto at = std::find(waiting_.begin(), waiting_.end(), &batch);
        if (at != waiting_.end()) waiting_.erase(at);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Batch*> waiting_;
    std::vector<std::thread> threads_;
};

// Made once per process and never destroyed: its threads wait in it until the process ends.
// A child made by fork has none of its parent's threads, and so makes a pool of its own; the
// pool in use is found without a lock, so that a lock held in the parent at the fork cannot
// stop the child.
WorkerPool& pool() {
    static std::atomic<WorkerPool*> current{nullptr};
    static std::atomic<pid_t> owner{0};
    static std::mutex making;
    const pid_t self = getpid();
    WorkerPool* made = current.load();
    if (made != nullptr && owner.load() == self) return *made;
    std::lock_guard<std::mutex> lock(making);
    made = current.load();
    if (made == nullptr || owner.load() != self) {
        made = new WorkerPool;
        current.store(made);
        owner.store(self);
    }
    return *made;
}

}  // namespace

int forEachIndex(std::size_t count, int threads, const std::function<int(std::size_t)>& job) {
    // More threads than cores would only take turns; the pool keeps no more than that.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t workers = threads > 0 ? static_cast<std::size_t>(threads) : cores;
    workers = std::min({workers, count, cores});
    if (workers <= 1) {
        Batch batch;
        batch.job = &job;
        batch.count = count;
        batch.work();
        return batch.failure.load();
    }
    return pool().run(count, workers - 1, job);
}

}  // namespace cals::exports

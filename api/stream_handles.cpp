/*
 * Keeps one process-wide table from handles to streams and codecs, guarded by a mutex. A
 * StreamBinding adds its entry when built and removes it when destroyed; lookups in between copy
 * out the two pointers, which stay valid only while the binding's owner keeps both objects alive.
 */
#include "api/stream_handles.h"

#include <map>
#include <mutex>
#include <new>

namespace cals {

namespace {

// Far above any descriptor that the system hands out.
constexpr int32_t firstHandle = 0x40000000;
constexpr int32_t lastHandle = 0x7FFFFFFF;

// The bindings of the calls running at this moment, on any thread.
class Bindings {
  public:
    int32_t bind(BoundStream bound) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int64_t tried = 0; tried < int64_t{lastHandle} - firstHandle; ++tried) {
            int32_t handle = next_;
            // Moving on each time keeps a released handle from being reused at once, and wrapping
            // here avoids adding 1 to the largest int32_t.
            next_ = next_ == lastHandle ? firstHandle : next_ + 1;
            if (bound_.count(handle) != 0) continue;
            try {
                bound_.emplace(handle, bound);
            } catch (const std::bad_alloc&) {
                return -1;
            }
            return handle;
        }
        return -1;
    }
    void unbind(int32_t handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        bound_.erase(handle);
    }
    bool find(int32_t handle, BoundStream* bound) {
        // Smaller handles are turned away without taking the lock.
        if (handle < firstHandle) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = bound_.find(handle);
        if (found == bound_.end()) return false;
        *bound = found->second;
        return true;
    }

  private:
    std::mutex mutex_;
    std::map<int32_t, BoundStream> bound_;
    int32_t next_ = firstHandle;
};

// Built on first use; the language makes that initialization safe across threads.
Bindings& bindings() {
    static Bindings instance;
    return instance;
}

}  // namespace

StreamBinding::StreamBinding(ByteStream& stream, Codec& codec)
    : handle_(bindings().bind({&stream, &codec})) {}

StreamBinding::~StreamBinding() {
    // A failed binding holds -1 and has no entry to remove.
    if (handle_ >= 0) bindings().unbind(handle_);
}

bool findBoundStream(int32_t handle, BoundStream* bound) {
    return bindings().find(handle, bound);
}

}  // namespace cals

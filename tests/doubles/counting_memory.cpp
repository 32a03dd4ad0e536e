/*
 * Backs the two working memory functions with one shared counter over calloc and free, so that a
 * test can find unreleased blocks and force a request to fail.
 */
#include "tests/doubles/counting_memory.h"

#include <cstdlib>

#include "host/working_memory.h"

namespace doubles {

CountingMemory& memory() {
    static CountingMemory instance;
    return instance;
}

void* CountingMemory::obtain(std::size_t bytes) {
    ++requests_;
    // requests_ is at least 1 here, so a failing_ of 0 fails nothing.
    if (requests_ == failing_) return nullptr;
    void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (memory) ++outstanding_;
    return memory;
}

void CountingMemory::release(void* memory) {
    if (!memory) return;
    --outstanding_;
    std::free(memory);
}

}  // namespace doubles

void* obtainWorkingMemory(std::size_t bytes) {
    return doubles::memory().obtain(bytes);
}
void releaseWorkingMemory(void* memory) {
    doubles::memory().release(memory);
}

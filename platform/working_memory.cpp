/*
 * Zero-filled heap blocks, given back through the matching release.
 */
#include "host/working_memory.h"

#include <cstdlib>

void* obtainWorkingMemory(std::size_t bytes) {
    // A request for 0 bytes takes 1: calloc may answer 0 with null, which would look like failure.
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void releaseWorkingMemory(void* memory) {
    std::free(memory);
}

// Working memory of one filter call: tile arrays, tile flags and the tile index.
// Kept behind two plain functions so that tests can make a chosen allocation fail.
#pragma once

#include <cstddef>

// Zero-filled memory of the given size, or null when it cannot be obtained.
void* obtainWorkingMemory(std::size_t bytes);
void releaseWorkingMemory(void* memory);

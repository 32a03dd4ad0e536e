// Files as fltSave writes them through the test doubles, for the tests that identify and load
// them again. The scripted codec writes no coded data of its own.
#pragma once

#include <cstdint>
#include <vector>

// Saves a white bitmap of the size, resolution and orientation in the format, after clearing
// the doubles, and returns the bytes of the file.
std::vector<uint8_t> savedThroughDoubles(int32_t format, int32_t width, int32_t height,
                                         int32_t resolution = 0, int32_t viewPerspective = 0);

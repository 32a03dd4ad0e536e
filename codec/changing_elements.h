// Conversion between packed rows (most significant bit first, 1 = black) and their changing
// elements: the positions where the colour differs from the pixel before, the first pixel being
// compared with an imaginary white one. Even entries start black runs, odd entries white runs.
#pragma once

#include <cstdint>

namespace g4 {

// Room a changing-element list needs for a row of `width` pixels: one entry per pixel at most,
// plus the end-of-line sentinels that the coding loops read.
constexpr int sentinelCount = 3;
inline int changeListCapacity(int32_t width) {
    return width + sentinelCount + 1;
}

// Writes the changing elements of `row` into `changes` and returns their count. Bits beyond
// `width` are ignored.
int findChanges(const uint8_t* row, int32_t width, int32_t* changes);

// Writes the row that `changes` (ascending, all below `width`) describes: the bytes that hold
// `width` pixels, with the unused low bits of the last byte white.
void paintRow(const int32_t* changes, int count, int32_t width, uint8_t* row);

}  // namespace g4

// Conversion between packed rows (most significant bit first, 1 = black) and their changing
// elements: the positions where the colour differs from the pixel before, the first pixel being
// compared with an imaginary white one. Even entries start black runs, odd entries white runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/codec_assert.h"

namespace g4 {

// The changing elements of two rows, the coding row and its reference, each stored between
// sentinels: -1 in front, and `width` repeated behind, so that the coding loops need no bounds
// checks. The lists are strictly ascending and hold one entry per pixel at most; behind the
// sentinels lies room for block copies that overshoot by up to copyMargin entries.
class ChangeLists {
  public:
    static constexpr int trailingSentinels = 4;
    static constexpr int copyMargin = 16;

    // The entries each list has room for, from its first: one per pixel, the sentinels behind
    // and the margin.
    static constexpr std::size_t capacity(int32_t width) {
        return static_cast<std::size_t>(width) + trailingSentinels + copyMargin;
    }

    // False if the memory for rows of this width cannot be had.
    bool allocate(int32_t width);

    int32_t* coding() { return coding_; }
    const int32_t* reference() const { return reference_; }
    int referenceCount() const { return referenceCount_; }
    // Ends the coding list after `count` entries with its sentinels.
    void close(int count) {
        G4_ASSERT(holdsChanges(coding_, count, width_));
        for (int i = 0; i < trailingSentinels; ++i) coding_[count + i] = width_;
        codingCount_ = count;
    }
    // Makes the coding list the reference of the next row.
    void swap() {
        int32_t* previous = reference_;
        reference_ = coding_;
        coding_ = previous;
        referenceCount_ = codingCount_;
    }

    // What the coding loops rely on, for the checks of debug builds. A list of `count` entries
    // ascends strictly, from 0 up to below `width`.
    static bool holdsChanges(const int32_t* list, int count, int32_t width) {
        if (count < 0 || count > width) return false;
        for (int i = 0; i < count; ++i) {
            if (list[i] < (i == 0 ? 0 : list[i - 1] + 1) || list[i] >= width) return false;
        }
        return true;
    }
    // A closed list has its sentinels on either side.
    static bool hasSentinels(const int32_t* list, int count, int32_t width) {
        if (list[-1] != -1) return false;
        for (int i = 0; i < trailingSentinels; ++i) {
            if (list[count + i] != width) return false;
        }
        return true;
    }

  private:
    std::unique_ptr<int32_t[]> storage_;
    int32_t* coding_ = nullptr;
    int32_t* reference_ = nullptr;
    int32_t width_ = 0;
    int codingCount_ = 0;
    int referenceCount_ = 0;
};

// Writes the changing elements of `row` into `changes` and returns their count. Bits beyond
// `width` are ignored. Up to three entries past the count may be overwritten (the coding list
// of ChangeLists has room for them).
int findChanges(const uint8_t* row, int32_t width, int32_t* changes);

// Writes the row that `changes` (ascending, all below `width`) describes: the bytes that hold
// the pixels and no others, with the unused low bits of the last byte white.
void paintRow(const int32_t* changes, int count, int32_t width, uint8_t* row);

}  // namespace g4

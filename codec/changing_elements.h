// Conversion between packed rows (most significant bit first, 1 = black) and their changing
// elements: the positions where the colour differs from the pixel before, the first pixel being
// compared with an imaginary white one. Even entries start black runs, odd entries white runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace g4 {

// The changing elements of two rows, the coding row and its reference, each stored between
// sentinels: -1 in front, and `width` repeated behind, so that the coding loops need no bounds
// checks. The lists are strictly ascending and hold one entry per pixel at most; behind the
// sentinels lies room for block copies that overshoot by up to copyMargin entries.
class ChangeLists {
  public:
    static constexpr int trailingSentinels = 4;
    static constexpr int copyMargin = 16;

    // False if the memory for rows of this width cannot be had.
    bool allocate(int32_t width);

    int32_t* coding() { return coding_; }
    const int32_t* reference() const { return reference_; }
    int referenceCount() const { return referenceCount_; }
    // Ends the coding list after `count` entries with its sentinels.
    void close(int count) {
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

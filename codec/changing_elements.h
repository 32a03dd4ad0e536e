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
// checks. The lists are strictly ascending and hold one entry per pixel at most.
class ChangeLists {
  public:
    static constexpr int trailingSentinels = 4;

    // False if the memory for rows of this width cannot be had.
    bool allocate(int32_t width);

    int32_t* coding() { return coding_; }
    const int32_t* reference() const { return reference_; }
    // Ends the coding list after `count` entries with its sentinels.
    void close(int count) {
        for (int i = 0; i < trailingSentinels; ++i) coding_[count + i] = width_;
    }
    // Makes the coding list the reference of the next row.
    void swap() {
        int32_t* previous = reference_;
        reference_ = coding_;
        coding_ = previous;
    }

  private:
    std::unique_ptr<int32_t[]> storage_;
    int32_t* coding_ = nullptr;
    int32_t* reference_ = nullptr;
    int32_t width_ = 0;
};

// Writes the changing elements of `row` into `changes` and returns their count. Bits beyond
// `width` are ignored.
int findChanges(const uint8_t* row, int32_t width, int32_t* changes);

// Paints rows from changing elements in a word-aligned scratch row, then copies them out.
class RowPainter {
  public:
    // False if the memory for rows of this width cannot be had.
    bool allocate(int32_t width);
    // Writes the row that `changes` (ascending, all below the width) describes: the bytes that
    // hold the pixels, with the unused low bits of the last byte white.
    void paint(const int32_t* changes, int count, uint8_t* row);

  private:
    std::unique_ptr<uint64_t[]> scratch_;
    int32_t width_ = 0;
    std::size_t words_ = 0;
};

}  // namespace g4

#include "codec/changing_elements.h"

#include <cstring>
#include <new>

namespace g4 {
namespace {

// Loads up to 8 bytes big-endian, so that pixel 0 of the group is the top bit.
uint64_t loadGroup(const uint8_t* bytes, int available) {
    if (available >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        return __builtin_bswap64(word);
    }
    uint64_t word = 0;
    for (int i = 0; i < available; ++i) word |= uint64_t{bytes[i]} << (56 - 8 * i);
    return word;
}

// A mask of pixels from `first` to the end of a word, in memory byte order.
inline uint64_t pixelsFrom(int32_t first) {
    return __builtin_bswap64(~uint64_t{0} >> (first & 63));
}

// A mask of pixels from the start of a word to `last` inclusive, in memory byte order.
inline uint64_t pixelsTo(int32_t last) {
    return __builtin_bswap64(~uint64_t{0} << (63 - (last & 63)));
}

}  // namespace

bool ChangeLists::allocate(int32_t width) {
    const std::size_t size = std::size_t(width) + 1 + trailingSentinels + copyMargin;
    storage_.reset(new (std::nothrow) int32_t[2 * size]);
    if (!storage_) return false;
    std::memset(storage_.get(), 0, 2 * size * sizeof(int32_t));
    width_ = width;
    coding_ = storage_.get() + 1;
    reference_ = coding_ + size;
    coding_[-1] = -1;
    reference_[-1] = -1;
    for (int i = 0; i < trailingSentinels; ++i) reference_[i] = width;
    codingCount_ = 0;
    referenceCount_ = 0;
    return true;
}

int findChanges(const uint8_t* row, int32_t width, int32_t* changes) {
    const int rowBytes = (width + 7) >> 3;
    int count = 0;
    uint64_t previousBit = 0;
    for (int32_t base = 0; base < width; base += 64) {
        const uint64_t word = loadGroup(row + (base >> 3), rowBytes - (base >> 3));
        uint64_t differences = word ^ ((word >> 1) | (previousBit << 63));
        previousBit = word & 1;
        while (differences != 0) {
            const int offset = __builtin_clzll(differences);
            const int32_t position = base + offset;
            if (position >= width) return count;
            changes[count++] = position;
            differences &= ~(uint64_t{1} << (63 - offset));
        }
    }
    return count;
}

namespace {

// Stores 64-pixel words into a row of `rowBytes` bytes; the last word may be partial.
class WordStore {
  public:
    WordStore(uint8_t* row, int32_t rowBytes) : row_(row), rowBytes_(rowBytes) {}

    void store(int32_t index, uint64_t word) {
        const int32_t offset = index << 3;
        if (rowBytes_ - offset >= 8) {
            std::memcpy(row_ + offset, &word, 8);
        } else {
            std::memcpy(row_ + offset, &word, static_cast<std::size_t>(rowBytes_ - offset));
        }
    }
    // Stores `word` into words [first, last).
    void fill(int32_t first, int32_t last, uint64_t word) {
        if (last - first > 4) {
            const int32_t begin = first << 3;
            const int32_t end = last << 3 < rowBytes_ ? last << 3 : rowBytes_;
            std::memset(row_ + begin, static_cast<int>(word & 0xFF),
                        static_cast<std::size_t>(end - begin));
            return;
        }
        for (int32_t i = first; i < last; ++i) store(i, word);
    }

  private:
    uint8_t* row_;
    int32_t rowBytes_;
};

}  // namespace

void paintRow(const int32_t* changes, int count, int32_t width, uint8_t* row) {
    const int32_t rowBytes = (width + 7) >> 3;
    if (count == 0) {
        std::memset(row, 0, static_cast<std::size_t>(rowBytes));
        return;
    }
    WordStore words(row, rowBytes);
    int32_t current = 0;  // the word being assembled
    uint64_t word = 0;
    for (int i = 0; i < count; i += 2) {
        const int32_t start = changes[i];
        const int32_t last = (i + 1 < count ? changes[i + 1] : width) - 1;
        const int32_t first = start >> 6;
        if (first != current) {
            words.store(current, word);
            words.fill(current + 1, first, 0);
            current = first;
            word = 0;
        }
        const int32_t end = last >> 6;
        if (first == end) {
            word |= pixelsFrom(start) & pixelsTo(last);
            continue;
        }
        words.store(first, word | pixelsFrom(start));
        words.fill(first + 1, end, ~uint64_t{0});
        current = end;
        word = pixelsTo(last);
    }
    words.store(current, word);
    words.fill(current + 1, (rowBytes + 7) >> 3, 0);
}

}  // namespace g4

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
    const std::size_t size = std::size_t(width) + 1 + trailingSentinels;
    storage_.reset(new (std::nothrow) int32_t[2 * size]);
    if (!storage_) return false;
    width_ = width;
    coding_ = storage_.get() + 1;
    reference_ = coding_ + size;
    coding_[-1] = -1;
    reference_[-1] = -1;
    for (int i = 0; i < trailingSentinels; ++i) reference_[i] = width;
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

bool RowPainter::allocate(int32_t width) {
    width_ = width;
    words_ = (std::size_t(width) + 63) / 64;
    scratch_.reset(new (std::nothrow) uint64_t[words_]);
    return scratch_ != nullptr;
}

void RowPainter::paint(const int32_t* changes, int count, uint8_t* row) {
    uint64_t* words = scratch_.get();
    std::memset(words, 0, words_ * 8);
    for (int i = 0; i < count; i += 2) {
        const int32_t start = changes[i];
        const int32_t last = (i + 1 < count ? changes[i + 1] : width_) - 1;
        const int32_t first = start >> 6;
        const int32_t end = last >> 6;
        if (first == end) {
            words[first] |= pixelsFrom(start) & pixelsTo(last);
            continue;
        }
        words[first] |= pixelsFrom(start);
        for (int32_t w = first + 1; w < end; ++w) words[w] = ~uint64_t{0};
        words[end] = pixelsTo(last);
    }
    std::memcpy(row, words, (std::size_t(width_) + 7) / 8);
}

}  // namespace g4

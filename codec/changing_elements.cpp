#include "codec/changing_elements.h"

#include <cstring>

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

// Sets pixels [start, end) of a row that is white there.
void paintBlack(uint8_t* row, int32_t start, int32_t end) {
    const int32_t first = start >> 3;
    const int32_t last = (end - 1) >> 3;
    const uint8_t headMask = static_cast<uint8_t>(0xFFu >> (start & 7));
    const uint8_t tailMask = static_cast<uint8_t>(0xFFu << (7 - ((end - 1) & 7)));
    if (first == last) {
        row[first] |= headMask & tailMask;
        return;
    }
    row[first] |= headMask;
    std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    row[last] |= tailMask;
}

}  // namespace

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

void paintRow(const int32_t* changes, int count, int32_t width, uint8_t* row) {
    std::memset(row, 0, static_cast<std::size_t>((width + 7) >> 3));
    for (int i = 0; i < count; i += 2) {
        const int32_t end = i + 1 < count ? changes[i + 1] : width;
        paintBlack(row, changes[i], end);
    }
}

}  // namespace g4

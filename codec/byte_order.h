// Coded data and pixel rows are read and written a word at a time, the first byte in the top
// bits of the word (most significant bit first, as both are stored). These helpers put a word
// in that order whatever the processor's own: on a little-endian one they swap its bytes, on a
// big-endian one they leave it alone. The choice is made at compile time.
#pragma once

#include <cstdint>
#include <cstring>

namespace g4 {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "words are either little-endian or big-endian in memory");

constexpr bool littleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The word whose bytes in memory, first to last, are those of `word` from the top down; the
// same function turns such a word back, as loaded from memory, into its value.
constexpr uint64_t inStoredOrder(uint64_t word) {
    return littleEndianHost ? __builtin_bswap64(word) : word;
}
constexpr uint32_t inStoredOrder(uint32_t word) {
    return littleEndianHost ? __builtin_bswap32(word) : word;
}

// The eight bytes at `bytes` as one word, the first in the top bits.
inline uint64_t loadBigEndian64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return inStoredOrder(word);
}

// Stores `word` as eight bytes at `bytes`, its top bits first.
inline void storeBigEndian64(uint8_t* bytes, uint64_t word) {
    const uint64_t stored = inStoredOrder(word);
    std::memcpy(bytes, &stored, sizeof stored);
}

// Stores `word` as four bytes at `bytes`, its top bits first.
inline void storeBigEndian32(uint8_t* bytes, uint32_t word) {
    const uint32_t stored = inStoredOrder(word);
    std::memcpy(bytes, &stored, sizeof stored);
}

}  // namespace g4

#include "gdal/bit_rows.h"

#include <array>
#include <cstring>

namespace cals_gdal {

namespace {

// The eight pixel bytes of each packed byte.
using SpreadByte = std::array<uint8_t, 8>;

constexpr std::array<SpreadByte, 256> makeSpreadTable() {
    std::array<SpreadByte, 256> table{};
    for (int value = 0; value < 256; ++value) {
        for (int bit = 0; bit < 8; ++bit) table[value][bit] = (value >> (7 - bit)) & 1;
    }
    return table;
}

constexpr std::array<SpreadByte, 256> spreadTable = makeSpreadTable();

inline uint8_t bitAt(const uint8_t* row, int32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

void spreadBits(const uint8_t* row, int32_t first, int32_t count, uint8_t* out) {
    int32_t x = first;
    const int32_t end = first + count;
    for (; x < end && (x & 7) != 0; ++x) *out++ = bitAt(row, x);
    // Whole bytes at a time: most of a page is white bytes.
    for (; x + 8 <= end; x += 8, out += 8) {
        std::memcpy(out, spreadTable[row[x >> 3]].data(), 8);
    }
    for (; x < end; ++x) *out++ = bitAt(row, x);
}

}  // namespace cals_gdal

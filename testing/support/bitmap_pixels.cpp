/*
 * Finds a pixel's byte by the row's stride and x / 8, then its bit from the top: x = 10 is mask
 * 0x20 of byte 1. Callers must keep x and y inside the bitmap.
 */
#include "testing/support/bitmap_pixels.h"

#include <cstddef>

namespace test_support {

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

void setPixel(Bitmap& bitmap, int32_t x, int32_t y, bool black) {
    uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    row[x / 8] = static_cast<uint8_t>(black ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
}

}  // namespace test_support

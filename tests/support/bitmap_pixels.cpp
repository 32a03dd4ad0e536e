/*
 * Reads and writes single bits of 1-bit rows, and compares two bitmaps bit by bit so that a
 * mismatch is reported with its place. The coordinates are not checked here: x must lie within the
 * row's stride and y within the height.
 */
#include "tests/support/bitmap_pixels.h"

#include <cstddef>
#include <sstream>

namespace test_support {

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
    // For x = 10 this takes byte 1 and shifts by 7 - 2 = 5, which brings the pixel down to bit 0.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

void setPixel(Bitmap& bitmap, int32_t x, int32_t y, bool black) {
    uint8_t* row = bitmap.pixels + static_cast<std::size_t>(y) * bitmap.stride;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    row[x / 8] = static_cast<uint8_t>(black ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
}

std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual, Padding padding) {
    std::ostringstream out;
    if (actual.pixels == nullptr) return "no pixels";
    if (expected.width != actual.width || expected.height != actual.height) {
        out << "size " << actual.width << " x " << actual.height << ", expected " << expected.width
            << " x " << expected.height;
        return out.str();
    }
    // A width of 30 with a stride of 4 compares 32 columns under mustBeWhite, otherwise 30.
    const int32_t columns = padding == Padding::mustBeWhite ? actual.stride * 8 : actual.width;
    for (int32_t y = 0; y < actual.height; ++y) {
        for (int32_t x = 0; x < columns; ++x) {
            // Past the width the wanted pixel is white without a look at `expected`, whose stride
            // may be the shorter one.
            const bool want = x < expected.width && pixelAt(expected, x, y);
            if (pixelAt(actual, x, y) != want) {
                out << "pixel (" << x << ", " << y << ") is " << (want ? "white" : "black");
                return out.str();
            }
        }
    }
    return "";
}

}  // namespace test_support

// Pixels of a host bitmap, most significant bit first, 1 = black: single pixels and the one
// comparison of two bitmaps.
#pragma once

#include <cstdint>
#include <string>

#include "host/records.h"

namespace test_support {

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y);
void setPixel(Bitmap& bitmap, int32_t x, int32_t y, bool black = true);

// Whether the bits of each row of `actual` past its width take part in a comparison.
enum class Padding { ignored, mustBeWhite };

// Empty when the bitmaps have the same size and pixels, otherwise the first difference. With
// Padding::mustBeWhite the rest of each row of `actual`, up to its stride, must be white too.
std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual,
                           Padding padding = Padding::ignored);

}  // namespace test_support

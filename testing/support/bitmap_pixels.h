// Single pixels of a host bitmap: most significant bit first, 1 = black.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace test_support {

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y);
void setPixel(Bitmap& bitmap, int32_t x, int32_t y, bool black = true);

}  // namespace test_support

// How the codec service reads the host values that tune it: the pixel limit of a decoded
// bitmap and the number of threads that code tiles.
#pragma once

#include <cstdint>

#include "coding/parallel_tiles.h"

// The pixel limit that a host value asks for: the value itself, or defaultPixelLimit when it
// is 0 or less.
uint64_t pixelLimitFrom(int32_t hostValue);

// The number of threads that a host value asks for: the value itself, or threadsByWork when it
// is 0 or less.
unsigned threadCountFrom(int32_t hostValue);

// 1 when width x height pixels are a bitmap that the service may allocate, otherwise the
// failure code: bad arguments for a size of 0 or less, image too large above the limit.
int32_t checkImageSize(int32_t width, int32_t height, uint64_t pixelLimit);

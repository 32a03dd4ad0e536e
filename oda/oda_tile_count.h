// The number of 512 x 512 tiles of an image, computed wide enough that no size overflows it.
#pragma once

#include <cstdint>

#include "host/records.h"

inline int64_t countOdaTiles(int32_t width, int32_t height) {
    int64_t across = (static_cast<int64_t>(width) + tileSize - 1) / tileSize;
    int64_t down = (static_cast<int64_t>(height) + tileSize - 1) / tileSize;
    return across * down;
}

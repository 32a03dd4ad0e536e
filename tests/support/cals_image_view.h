// A page read by the TIFF oracle, seen as the public API's image, for saving it through the
// library. The view borrows the page's pixels: the page must outlive it.
#pragma once

#include "calsfilter/calsfilter.h"
#include "tests/support/tiff_oracle.h"

namespace test_support {

inline cals_image imageViewOf(const oracle::Image& pixels) {
    cals_image image{};
    image.width = pixels.width;
    image.height = pixels.height;
    image.stride = static_cast<int32_t>(pixels.stride);
    image.pixels = const_cast<uint8_t*>(pixels.pixels.data());
    image.x_dpi = image.y_dpi = 300;  // the corpus pages' resolution
    return image;
}

}  // namespace test_support

// Bitmaps for the platform tests: owned host bitmaps, generated patterns, corpus pages read
// through libtiff, and pixel comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"
#include "tests/support/bitmap_pixels.h"
#include "tests/support/owned_bitmap.h"

namespace platform_tests {

using test_support::OwnedBitmap;
using test_support::pixelAt;
using test_support::setPixel;

// Pixels black with the given chance in 256, from a fixed seed.
void fillRandom(Bitmap& bitmap, uint32_t seed, uint32_t blackIn256);

// Empty when the images agree, otherwise where they first differ; the padding of each row
// must be white too.
std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual);

// A corpus page: a single-strip Group 4 TIFF of tests/data.
std::string corpusPath(const std::string& name);
void readTiffPage(const std::string& path, OwnedBitmap& bitmap);
std::vector<uint8_t> readTiffRawStrip(const std::string& path);

}  // namespace platform_tests

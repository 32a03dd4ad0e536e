// Bitmaps for the platform tests: owned host bitmaps, generated patterns, corpus pages read
// through libtiff, and pixel comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/records.h"

namespace platform_tests {

// A host bitmap whose pixel rows are released with it.
class OwnedBitmap {
  public:
    OwnedBitmap();
    OwnedBitmap(int32_t width, int32_t height);
    ~OwnedBitmap();
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    Bitmap* get() { return &bitmap_; }
    const Bitmap& operator*() const { return bitmap_; }
    Bitmap* operator->() { return &bitmap_; }
    const Bitmap* operator->() const { return &bitmap_; }

  private:
    Bitmap bitmap_;
};

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y);
void setPixel(Bitmap& bitmap, int32_t x, int32_t y, bool black);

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

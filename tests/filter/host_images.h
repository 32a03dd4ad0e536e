// Real files and host bitmaps for the filter's end-to-end tests: a temporary folder, bitmaps
// whose rows are released with them, a drawing-like pattern, PBM files and pixel comparisons.
#pragma once

#include <cstdint>
#include <string>

#include "host/records.h"

namespace host_images {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};

class OwnedBitmap {
  public:
    OwnedBitmap();
    OwnedBitmap(int32_t width, int32_t height);
    ~OwnedBitmap();
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    Bitmap* get() { return &bitmap_; }
    Bitmap* operator->() { return &bitmap_; }
    const Bitmap& operator*() const { return bitmap_; }

  private:
    Bitmap bitmap_;
};

bool pixelAt(const Bitmap& bitmap, int32_t x, int32_t y);
void setPixel(Bitmap& bitmap, int32_t x, int32_t y);

// Lines, boxes and a patch of noise, so that every kind of Group 4 code occurs.
void drawPattern(Bitmap& bitmap, uint32_t seed);

// Empty when the images have the same size and pixels, otherwise the first difference.
std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual);

// Binary PBM (P4): 1 is black, rows padded to whole bytes.
bool writePbm(const std::string& path, const Bitmap& bitmap);
bool readPbm(const std::string& path, OwnedBitmap& bitmap);

}  // namespace host_images

// Gray and colour pixels turned into bi-level ones, and the pixel limit of the image libraries'
// readers.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/host_bitmap.h"
#include "tools/outcome.h"

// --threshold auto: the page's own level, from all its gray rows.
constexpr int automaticThreshold = -1;

// Gray rows of an image become its ink through the library's one threshold rule: row by row at
// a fixed level, or, for automaticThreshold, kept until the last row is in and then all at the
// page's own level.
class GrayInk {
  public:
    GrayInk(HostBitmap& image, int threshold);
    // Row y's width 8-bit values, 0 black.
    void put(int32_t y, const uint8_t* values);
    // One value, for readers that get rows in pieces (an interlaced PNG's passes): the pixel
    // is set where the value is ink; the rest of the row is left as it is.
    void putPixel(int32_t x, int32_t y, uint8_t value);
    // The level of an automatic threshold found and the rows kept turned into ink; false when
    // there was no memory to keep them.
    bool finish();
    bool kept() const { return keeping_; }

  private:
    bool keep();  // room for every row's values, made on first use

    HostBitmap& image_;
    int threshold_;
    bool keeping_;
    bool short_ = false;  // no memory for the rows
    std::vector<uint8_t> rows_;
};

// The luminance of an 8-bit RGB pixel (ITU-R BT.601 weights), rounded.
inline uint8_t luminance(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// A gray value over white: value where alpha is 255, white where alpha is 0.
inline uint8_t overWhite(uint32_t value, uint32_t alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Clears the bits after the last of width pixels in the row's last byte.
void clearRowEnd(uint8_t* row, int32_t width);

// Success when width x height pixels stay within maxPixels (0: the codec's default limit) and
// a bitmap can describe them; otherwise the codec's "image too large" or "bad arguments".
Outcome checkImageSize(int64_t width, int64_t height, int64_t maxPixels);

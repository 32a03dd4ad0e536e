// Gray and colour pixels turned into bi-level ones, and the pixel limit of the image libraries'
// readers.
#pragma once

#include <cstdint>

#include "tools/outcome.h"

// Packs width 8-bit gray values into 1-bit pixels, most significant bit first: a value below
// threshold is black (1). The bits after the last pixel of the row's last byte are cleared.
void packGrayRow(const uint8_t* values, int32_t width, int threshold, uint8_t* row);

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

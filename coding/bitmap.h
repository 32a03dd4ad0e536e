// Our host's bitmaps: allocation and release of the pixel rows of a host Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

extern "C" {
// Bytes per row: rows are padded to a multiple of 4 bytes.
int32_t bitmapStride(int32_t width);
// Allocates white pixel rows for width x height (releasing any rows the bitmap held) and sets
// width, height and stride. Returns 1, or a codec service failure code.
int32_t bitmapAllocate(Bitmap* bitmap, int32_t width, int32_t height);
// Releases the pixel rows and clears the pointer.
void bitmapRelease(Bitmap* bitmap);
}

// As bitmapAllocate, but the rows are not cleared: for a caller that writes every byte of
// them, padding included, before the bitmap is used.
int32_t bitmapAllocateUncleared(Bitmap* bitmap, int32_t width, int32_t height);

// Real files and host bitmaps for the filter's end-to-end tests: a temporary folder, bitmaps
// whose rows are released with them, a drawing-like pattern, PBM files and pixel comparisons.
#pragma once

#include <cstdint>
#include <string>

#include "host/records.h"
#include "host/result_codes.h"
#include "tests/support/bitmap_pixels.h"
#include "tests/support/owned_bitmap.h"
#include "tests/support/shell_words.h"
#include "tests/support/temp_folder.h"

namespace host_images {

using test_support::OwnedBitmap;
using test_support::pixelAt;
using test_support::setPixel;
using test_support::shellQuoted;
using test_support::TempFolder;

// Lines, boxes and a patch of noise, so that every kind of Group 4 code occurs.
void drawPattern(Bitmap& bitmap, uint32_t seed);

// Empty when the images have the same size and pixels, otherwise the first difference.
std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual);

// Loads the file through fltLoad, into the bitmap and, when given, the FileInfo.
ResultCode load(const std::string& path, OwnedBitmap& bitmap, FileInfo* info = nullptr);

// Saves the bitmap through fltSave, 1 bit per pixel, in the host format code `format`.
ResultCode save(const std::string& path, Bitmap* bitmap, int32_t format = formatCalsType1);

// Binary PBM (P4): 1 is black, rows padded to whole bytes.
bool writePbm(const std::string& path, const Bitmap& bitmap);
bool readPbm(const std::string& path, OwnedBitmap& bitmap);

}  // namespace host_images

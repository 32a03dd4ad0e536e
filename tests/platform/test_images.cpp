/*
 * Fills bitmaps with repeatable noise, compares them, and turns TIFF files into bitmaps or raw
 * coded bytes. Both TIFF readers go through one helper, which throws std::runtime_error when the
 * page cannot be read, so a test does not go on with a missing page. The bitmap reader also
 * whitens the bits past the width, because the comparison demands white padding.
 */
#include "tests/platform/test_images.h"

#include <cstring>
#include <random>
#include <stdexcept>

#include "coding/bitmap.h"
#include "tests/support/tiff_oracle.h"

namespace platform_tests {

void fillRandom(Bitmap& bitmap, uint32_t seed, uint32_t blackIn256) {
    // The standard fixes the sequence of mt19937, so a seed gives the same pixels with any
    // library. One number is drawn per pixel, row by row.
    std::mt19937 random(seed);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x)
            setPixel(bitmap, x, y, random() % 256 < blackIn256);
    }
}

std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual) {
    return test_support::compareBitmaps(expected, actual, test_support::Padding::mustBeWhite);
}

std::string corpusPath(const std::string& name) {
    return std::string(CALS_TEST_DATA_DIR) + "/" + name;
}

namespace {

oracle::Page readSingleStripPage(const std::string& path) {
    oracle::Page page;
    if (!oracle::readPage(path, page)) throw std::runtime_error("not a one-strip page: " + path);
    return page;
}

}  // namespace

void readTiffPage(const std::string& path, OwnedBitmap& bitmap) {
    const oracle::Page page = readSingleStripPage(path);
    const oracle::Image& image = page.image;
    if (bitmapAllocate(bitmap.get(), image.width, image.height) != 1) {
        throw std::runtime_error("no bitmap for " + path);
    }
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = bitmap->pixels + y * static_cast<std::size_t>(bitmap->stride);
        // At width 1100 the last byte holds 1100 % 8 = 4 pixels, so the mask applied below is the
        // low byte of 0xFF0, which is 0xF0.
        std::memcpy(row, image.row(y), image.stride);
        // libtiff leaves the bits past the width as the data had them; our rows keep them white.
        if (image.width % 8 != 0)
            row[image.stride - 1] &= static_cast<uint8_t>(0xFF00u >> (image.width % 8));
    }
}

std::vector<uint8_t> readTiffRawStrip(const std::string& path) {
    return readSingleStripPage(path).stream;
}

}  // namespace platform_tests

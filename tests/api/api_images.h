// Pixels, files and host calls for the public library's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "host/records.h"
#include "tests/support/tiff_oracle.h"

namespace api_tests {

// Rows of 1-bit pixels somewhere in memory.
struct Rows {
    int32_t width;
    int32_t height;
    std::size_t stride;
    const uint8_t* pixels;
};

Rows rowsOf(const oracle::Image& image);
Rows rowsOf(const cals_image& image);
Rows rowsOf(const Bitmap& bitmap);

// Empty when both hold the same pixels (padding bits aside), else the first difference.
std::string compareRows(const Rows& expected, const Rows& actual);

// The page as a white-padded host bitmap of our platform (released by the caller).
Bitmap hostBitmapOf(const oracle::Image& image, int32_t resolution);

// The page as the public image: the caller's pixels, rows not padded.
cals_image publicImageOf(const oracle::Image& image, int32_t resolution);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace api_tests

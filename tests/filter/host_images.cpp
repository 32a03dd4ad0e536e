/*
 * Carries bitmaps between memory and real files for the filter's tests. load and save wrap their
 * arguments in a request for the filter's entry points and pass its result back unchanged.
 * drawPattern makes repeatable pictures and compareBitmaps judges what came back. The PBM pair
 * moves rows to and from disk without going through the filter. No state is kept between calls.
 */
#include "tests/filter/host_images.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "coding/bitmap.h"
#include "filter/entry_points.h"

namespace host_images {

ResultCode load(const std::string& path, OwnedBitmap& bitmap, FileInfo* info) {
    FileInfo unused{};
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = bitmap.get();
    // The request carries a FileInfo even when the caller gave none; the local one lives until
    // fltLoad has returned.
    request.info = info ? info : &unused;
    return fltLoad(&request);
}

ResultCode save(const std::string& path, Bitmap* bitmap, int32_t format) {
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = bitmap;
    request.bitsPerPixel = 1;
    request.format = format;
    return fltSave(&request);
}

// Both sides must be at least 1, since box corners are taken modulo width and height. The same
// size and seed give the same picture, as the standard fixes the sequence of mt19937.
void drawPattern(Bitmap& bitmap, uint32_t seed) {
    std::mt19937 random(seed);
    const int32_t width = bitmap.width;
    const int32_t height = bitmap.height;
    for (int32_t x = 0; x < width; ++x) {
        setPixel(bitmap, x, 0);
        setPixel(bitmap, x, height - 1);
    }
    for (int32_t y = 0; y < height; ++y) {
        setPixel(bitmap, 0, y);
        setPixel(bitmap, width - 1, y);
        // A slanted line, one pixel a row. The product is taken in 64 bits so that large sides
        // cannot overflow: at 1001 x 600, row 599 gets x = 599 * 1000 / 600 = 998.
        setPixel(bitmap, static_cast<int32_t>(static_cast<int64_t>(y) * (width - 1) / height), y);
    }
    for (int32_t box = 0; box < 20; ++box) {
        int32_t left = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
        int32_t top = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
        // Right and bottom are exclusive, so a box is 1 to 200 pixels each way before the edge
        // cuts it off.
        int32_t right = std::min(width, left + 1 + static_cast<int32_t>(random() % 200));
        int32_t bottom = std::min(height, top + 1 + static_cast<int32_t>(random() % 200));
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = left; x < right; ++x) setPixel(bitmap, x, y);
        }
    }
    for (int32_t y = height / 3; y < height / 2; ++y) {
        for (int32_t x = width / 3; x < width / 2; ++x) {
            if (random() % 3 == 0) setPixel(bitmap, x, y);
        }
    }
}

std::string compareBitmaps(const Bitmap& expected, const Bitmap& actual) {
    return test_support::compareBitmaps(expected, actual, test_support::Padding::ignored);
}

bool writePbm(const std::string& path, const Bitmap& bitmap) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P4\n" << bitmap.width << " " << bitmap.height << "\n";
    // Leaves the row padding out: 1001 pixels give 126 bytes, whatever the stride.
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width + 7) / 8;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        out.write(reinterpret_cast<const char*>(bitmap.pixels +
                                                static_cast<std::size_t>(y) * bitmap.stride),
                  static_cast<std::streamsize>(rowBytes));
    }
    return static_cast<bool>(out);
}

namespace {

// Reads the next number of a PBM header, passing over blanks and comments.
bool readHeaderNumber(std::istream& in, int32_t* number) {
    int c = in.get();
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#') {
            while (c != EOF && c != '\n') c = in.get();
        }
        c = in.get();
    }
    if (c == EOF || !std::isdigit(c)) return false;
    int64_t value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value stays below INT32_MAX * 10 + 10 and cannot
        // overflow 64 bits.
        if (value > INT32_MAX) return false;
        c = in.get();
    }
    *number = static_cast<int32_t>(value);
    return true;  // the one blank behind the number has been taken
}

}  // namespace

bool readPbm(const std::string& path, OwnedBitmap& bitmap) {
    std::ifstream in(path, std::ios::binary);
    char magic[2] = {};
    if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] != '4') return false;
    int32_t width = 0;
    int32_t height = 0;
    if (!readHeaderNumber(in, &width) || !readHeaderNumber(in, &height)) return false;
    if (bitmapAllocate(bitmap.get(), width, height) != 1) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        char* row =
            reinterpret_cast<char*>(bitmap->pixels + static_cast<std::size_t>(y) * bitmap->stride);
        // A file that ends early fails here, with the bitmap already allocated and the earlier
        // rows filled.
        if (!in.read(row, static_cast<std::streamsize>(rowBytes))) return false;
        // Clears the bits past the width: for 1001 pixels 0xFF00 >> 1 is 0x7F80, whose low byte
        // 0x80 keeps the one pixel.
        if (width % 8 != 0) row[rowBytes - 1] &= static_cast<char>(0xFF00u >> (width % 8));
    }
    return true;
}

}  // namespace host_images

/*
 * Lets tests compare and convert images held in different types. The rowsOf() overloads reduce
 * each type to a common view, which compareRows() checks row by row; hostBitmapOf() and
 * publicImageOf() turn a generated image into the program's own types, the first by copying the
 * pixels, the second by pointing at them. The file helpers throw when a file cannot be opened.
 */
#include "tests/api/api_images.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "coding/bitmap.h"

namespace api_tests {

Rows rowsOf(const oracle::Image& image) {
    // The view points into the image, which must outlive it.
    return {image.width, image.height, image.stride, image.pixels.data()};
}

Rows rowsOf(const cals_image& image) {
    return {image.width, image.height, static_cast<std::size_t>(image.stride), image.pixels};
}

Rows rowsOf(const Bitmap& bitmap) {
    return {bitmap.width, bitmap.height, static_cast<std::size_t>(bitmap.stride), bitmap.pixels};
}

// Returns an empty string for equal images, otherwise the first difference found. Strides may
// differ, since only the pixels within the width count.
std::string compareRows(const Rows& expected, const Rows& actual) {
    std::ostringstream out;
    if (actual.pixels == nullptr) return "no pixels";
    if (expected.width != actual.width || expected.height != actual.height) {
        out << "size " << actual.width << " x " << actual.height << ", expected " << expected.width
            << " x " << expected.height;
        return out.str();
    }
    const std::size_t whole = static_cast<std::size_t>(expected.width) / 8;
    const int rest = expected.width % 8;
    // Keeps the top bits of the last, partly used byte: width 13 leaves rest 5, and 0xFF00 >> 5
    // cut to a byte is 0xF8. With rest 0 that byte is not read, as it may lie past the row.
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00u >> rest);
    for (int32_t y = 0; y < expected.height; ++y) {
        const uint8_t* e = expected.pixels + y * expected.stride;
        const uint8_t* a = actual.pixels + y * actual.stride;
        bool same =
            std::memcmp(e, a, whole) == 0 && (rest == 0 || ((e[whole] ^ a[whole]) & lastMask) == 0);
        if (!same) {
            out << "row " << y << " differs";
            return out.str();
        }
    }
    return "";
}

Bitmap hostBitmapOf(const oracle::Image& image, int32_t resolution) {
    Bitmap bitmap{};
    if (bitmapAllocate(&bitmap, image.width, image.height) != 1)
        throw std::runtime_error("no bitmap");
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(bitmap.pixels + y * static_cast<std::size_t>(bitmap.stride), image.row(y),
                    image.stride);
    bitmap.resolution = resolution;
    return bitmap;
}

cals_image publicImageOf(const oracle::Image& image, int32_t resolution) {
    cals_image out{};
    out.width = image.width;
    out.height = image.height;
    out.stride = static_cast<int32_t>(image.stride);
    // The cast is needed because the public struct's pointer is not const. The pixels still belong
    // to the source image, which must outlive the result.
    out.pixels = const_cast<uint8_t*>(image.pixels.data());
    out.x_dpi = resolution;
    out.y_dpi = resolution;
    return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace api_tests

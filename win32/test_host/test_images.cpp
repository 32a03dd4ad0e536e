/*
 * Builds repeatable test pictures, converts them to and from PBM bytes and finds the first pixel
 * where two rasters differ. makeBlankImage sets the stride and allocates white rows, which the
 * generators and decodePbm then fill in place. Rows in memory are padded by strideOf while PBM
 * rows end at the last used byte, so both converters copy row by row.
 */
#include "test_images.h"

#include <algorithm>
#include <cctype>
#include <string>

int32_t strideOf(int32_t width) {
    // Rounds up to whole 32-bit words: width 32 gives 4 bytes, width 33 gives 8.
    return (width + 31) / 32 * 4;
}

bool TestImage::black(int32_t x, int32_t y) const {
    return (pixels[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
}

void TestImage::setBlack(int32_t x, int32_t y) {
    // The leftmost pixel is the top bit: x = 10 lands in byte 1 with mask 0x20. The coordinates
    // must lie inside the image, as nothing checks them here.
    pixels[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

TestImage makeBlankImage(const std::string& name, int32_t width, int32_t height) {
    TestImage image;
    image.name = name;
    image.width = width;
    image.height = height;
    image.stride = strideOf(width);
    image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 0);
    return image;
}

TestImage makeDrawing(int32_t width, int32_t height) {
    TestImage image = makeBlankImage("drawing", width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            bool diagonal = (x - y) % 97 == 0 || (x + 2 * y) % 131 < 2;
            // Blocks of 40 by 25 pixels, the first at x 40 to 79 and y 50 to 74, repeating every
            // 200 columns and 100 rows.
            bool block = (x / 40) % 5 == 1 && (y / 25) % 4 == 2;
            bool dot = (x * 7 + y * 13) % 61 == 0;
            if (frame || diagonal || block || dot) image.setBlack(x, y);
        }
    }
    return image;
}

TestImage makeNoise(int32_t width, int32_t height, uint32_t seed) {
    TestImage image = makeBlankImage("noise", width, height);
    uint32_t state = seed;
    for (uint8_t& byte : image.pixels) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same image on every run. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // Padding bits stay white, as a host leaves them.
    for (int32_t y = 0; y < height; ++y) {
        // Width 600 has a stride of 76 bytes, so x runs from 600 to 607.
        for (int32_t x = width; x < image.stride * 8; ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.stride + x / 8] &=
                static_cast<uint8_t>(~(0x80 >> (x % 8)));
        }
    }
    return image;
}

std::vector<uint8_t> encodePbm(const TestImage& image) {
    std::string header =
        "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    auto rowBytes = static_cast<std::size_t>((image.width + 7) / 8);
    for (int32_t y = 0; y < image.height; ++y) {
        auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.stride;
        bytes.insert(bytes.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return bytes;
}

namespace {

// The next number of a PBM header, past white space and comments; -1 when there is none.
int64_t readHeaderNumber(const std::vector<uint8_t>& bytes, std::size_t& at) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            break;
        }
    }
    int64_t value = -1;
    // Stopping once the value reaches 1 << 20 keeps a long run of digits from overflowing;
    // decodePbm refuses such a value.
    while (at < bytes.size() && std::isdigit(bytes[at]) && value < (1 << 20)) {
        value = (value < 0 ? 0 : value * 10) + (bytes[at++] - '0');
    }
    return value;
}

}  // namespace

bool decodePbm(const std::vector<uint8_t>& bytes, TestImage& image) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '4') return false;
    std::size_t at = 2;
    int64_t width = readHeaderNumber(bytes, at);
    int64_t height = readHeaderNumber(bytes, at);
    if (width <= 0 || height <= 0 || width >= (1 << 20) || height >= (1 << 20)) return false;
    ++at;  // the single white space before the raster
    auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
    // A header that ends right after the height leaves `at` one past the end, so that is tested
    // before the unsigned subtraction could wrap.
    if (at > bytes.size() || bytes.size() - at < rowBytes * static_cast<std::size_t>(height)) {
        return false;
    }
    image = makeBlankImage("pbm", static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = bytes.data() + at + rowBytes * static_cast<std::size_t>(y);
        std::copy(row, row + rowBytes,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.stride);
    }
    return true;
}

PixelDifference comparePixels(const TestImage& image, const uint8_t* pixels, int32_t stride) {
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        // Stops at the width, so padding bits are never compared and the two strides may differ.
        for (int32_t x = 0; x < image.width; ++x) {
            bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            if (black != image.black(x, y)) return {x, y};
        }
    }
    return {};
}

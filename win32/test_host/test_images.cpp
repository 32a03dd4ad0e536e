#include "test_images.h"

#include <string>

int32_t strideOf(int32_t width) {
    return (width + 31) / 32 * 4;
}

bool TestImage::black(int32_t x, int32_t y) const {
    return (pixels[static_cast<std::size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
}

void TestImage::setBlack(int32_t x, int32_t y) {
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
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    // Padding bits stay white, as a host leaves them.
    for (int32_t y = 0; y < height; ++y) {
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

PixelDifference comparePixels(const TestImage& image, const uint8_t* pixels, int32_t stride) {
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int32_t x = 0; x < image.width; ++x) {
            bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            if (black != image.black(x, y)) return {x, y};
        }
    }
    return {};
}

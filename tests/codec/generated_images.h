// Synthetic bi-level images for the codec tests and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "tests/support/tiff_oracle.h"

namespace oracle {

inline void setPixel(Image& image, int32_t x, int32_t y) {
    image.row(y)[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
}

inline Image whiteImage(int32_t width, int32_t height) {
    return Image(width, height);
}

inline Image blackImage(int32_t width, int32_t height) {
    Image image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) setPixel(image, x, y);
    return image;
}

// Independent random pixels, black with probability `percent` / 100.
inline Image noiseImage(int32_t width, int32_t height, int percent, uint32_t seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dice(0, 99);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (dice(random) < percent) setPixel(image, x, y);
    return image;
}

// Rows of alternating runs with random lengths in [1, maxRun].
inline Image runsImage(int32_t width, int32_t height, int32_t maxRun, uint32_t seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> length(1, maxRun);
    for (int32_t y = 0; y < height; ++y) {
        bool black = (random() & 1) != 0;
        for (int32_t x = 0; x < width;) {
            const int32_t end = std::min(width, x + length(random));
            for (; x < end; ++x)
                if (black) setPixel(image, x, y);
            black = !black;
        }
    }
    return image;
}

// Each row holds a black run and then a white run of every length from `first` upwards, so
// that every run code of both colours appears.
inline Image everyRunImage(int32_t first, int32_t last) {
    int32_t width = 0;
    for (int32_t n = first; n <= last; ++n) width += 2 * n;
    Image image(width, 2);
    int32_t x = 0;
    for (int32_t n = first; n <= last; ++n) {
        for (int32_t i = 0; i < n; ++i) setPixel(image, x + i, 0);
        for (int32_t i = 0; i < n; ++i) setPixel(image, x + n + i, 1);
        x += 2 * n;
    }
    return image;
}

// Identical rows of alternating pixels: long strings of V0 codes.
inline Image stripesImage(int32_t width, int32_t height) {
    Image image(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; x += 2) setPixel(image, x, y);
    return image;
}

// Slanted edges and blocks: text-like structure coded mostly in the vertical modes.
inline Image shapesImage(int32_t width, int32_t height, uint32_t seed) {
    Image image(width, height);
    std::mt19937 random(seed);
    for (int shape = 0; shape < 40; ++shape) {
        const int32_t x0 = static_cast<int32_t>(random() % uint32_t(width));
        const int32_t y0 = static_cast<int32_t>(random() % uint32_t(height));
        const int32_t w = 1 + static_cast<int32_t>(random() % 200);
        const int32_t h = 1 + static_cast<int32_t>(random() % 200);
        const int slope = static_cast<int>(random() % 9) - 4;
        for (int32_t y = y0; y < std::min(height, y0 + h); ++y) {
            const int32_t shift = (y - y0) * slope / 2;
            for (int32_t x = std::max(0, x0 + shift); x < std::min(width, x0 + shift + w); ++x)
                setPixel(image, x, y);
        }
    }
    return image;
}

}  // namespace oracle

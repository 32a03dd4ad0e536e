// Bi-level test images in our platform's pixel layout: rows padded to a multiple of 4 bytes,
// most significant bit first, 1 = black, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestImage {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> pixels;

    bool black(int32_t x, int32_t y) const;
    void setBlack(int32_t x, int32_t y);
};

int32_t strideOf(int32_t width);

TestImage makeBlankImage(const std::string& name, int32_t width, int32_t height);
// Lines, frames, filled blocks and dots, touching all four edges: what a drawing holds.
TestImage makeDrawing(int32_t width, int32_t height);
// Random pixels: the Group 4 code of such a tile is longer than the tile itself.
TestImage makeNoise(int32_t width, int32_t height, uint32_t seed);

// The image as a binary PBM file (P4: rows of whole bytes, 1 = black).
std::vector<uint8_t> encodePbm(const TestImage& image);

// Reads a binary PBM file (P4) into `image`; false when it is not one.
bool decodePbm(const std::vector<uint8_t>& bytes, TestImage& image);

// The first pixel (x, y) where `pixels` differs from the image, within the image's width and
// height; -1, -1 when none does.
struct PixelDifference {
    int32_t x = -1, y = -1;
};
PixelDifference comparePixels(const TestImage& image, const uint8_t* pixels, int32_t stride);

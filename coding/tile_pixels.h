// The pixels of one 512 x 512 tile and their place in a bitmap. A tile is 512 rows of 64
// bytes, most significant bit first, 1 = black; tile (column, row) covers the bitmap's
// pixels from (512 x column, 512 x row).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/records.h"

constexpr int32_t tileRowBytes = tileSize / 8;
constexpr std::size_t tileBytes = static_cast<std::size_t>(tileRowBytes) * tileSize;

// Copies the part of the bitmap that the tile covers into `tile`; what lies outside the
// image is white.
void copyTileFromBitmap(const Bitmap& bitmap, int32_t column, int32_t row, uint8_t* tile);

// Copies the part of the tile that lies inside the image into the bitmap; the rest is dropped.
// Every byte of the bitmap that the tile covers is written, the row padding of the last tile
// column included (white), so the bitmap's rows need not be cleared beforehand.
void placeTileInBitmap(const uint8_t* tile, int32_t column, int32_t row, Bitmap& bitmap);

// Makes every byte of the bitmap that the tile covers white.
void clearTileInBitmap(int32_t column, int32_t row, Bitmap& bitmap);

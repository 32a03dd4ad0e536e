// Constants and counts of the Group 4 tile file layout.
#pragma once

#include <cstdint>

#include "host/records.h"

constexpr int32_t g4TileHeaderBytes = 41;
constexpr int32_t g4TileHeaderPadding = 87;  // zero bytes up to the tile table
constexpr int32_t g4TileTableOffset = 128;
constexpr int32_t g4TileEntryBytes = 4;
constexpr uint32_t g4TileHeaderKindLittle = 128;    // resolution stored little-endian
constexpr uint32_t g4TileHeaderKindBig = 1;         // resolution stored big-endian
constexpr uint32_t g4TileOrientationMark = 0x4568;  // present: normal orientation
constexpr uint8_t g4TileEntryFlagged = 0x80;
constexpr uint16_t g4TileDefaultResolution = 200;  // stored as 0
// Up to this many tiles the header counts them and each table entry carries its index.
constexpr int32_t g4TileNumberedLimit = 252;
constexpr uint8_t g4TileTableKindNumbered = 4;
constexpr uint8_t g4TileTableKindUnnumbered = 6;
constexpr uint8_t g4TileMaxSecondTableCount = 6;
// Largest image the header can describe: a 16-bit height and a width of at most 8191 bytes,
// since the reader multiplies the byte count by 8 in 16 bits.
constexpr int32_t g4TileMaxHeight = 65535;
constexpr int32_t g4TileMaxWidth = 65528;
constexpr int32_t g4TileMaxCount = 128 * 128;
// A table entry holds a tile's byte count in 16 bits.
constexpr uint32_t g4TileMaxLength = 0xFFFF;

// The header records the width in whole bytes, rounded up: the tiles carry white beyond the
// image, so the partial last byte loads back with its pixels and white after them.
inline int32_t g4TileWidthBytes(int32_t width) {
    return (width + 7) / 8;
}

// Tiles of a width x height image, kept in 16 bits as the file does.
inline uint16_t countG4Tiles(int32_t width, int32_t height) {
    return static_cast<uint16_t>(countTiles(width, height));
}

// Where the tile data area starts behind the tile table and the second table.
inline uint32_t g4TileDataOffset(uint32_t tileCount, uint32_t secondTableCount) {
    return g4TileTableOffset + g4TileEntryBytes * (tileCount + secondTableCount);
}

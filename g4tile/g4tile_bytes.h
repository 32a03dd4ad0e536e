// The Group 4 tile file's header record as bytes, which mixes little- and big-endian fields.
// The record is packed, so its fields are reached through byte offsets and copies, never
// through references to the members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g4tile/g4tile_header.h"
#include "host/byte_order.h"

inline uint8_t* headerBytes(G4TileHeader* header) {
    return reinterpret_cast<uint8_t*>(header);
}
inline const uint8_t* headerBytes(const G4TileHeader* header) {
    return reinterpret_cast<const uint8_t*>(header);
}

// Byte offsets of the header fields.
constexpr std::size_t atHeaderKind = offsetof(G4TileHeader, headerKind);
constexpr std::size_t atHeight = offsetof(G4TileHeader, height);
constexpr std::size_t atWidth = offsetof(G4TileHeader, width);
constexpr std::size_t atDataOffset = offsetof(G4TileHeader, dataOffset);
constexpr std::size_t atTileCountByte = offsetof(G4TileHeader, tileCountByte);
constexpr std::size_t atReserved13 = offsetof(G4TileHeader, reserved13);
constexpr std::size_t atSecondTableOffset = offsetof(G4TileHeader, secondTableOffset);
constexpr std::size_t atHeightClass = offsetof(G4TileHeader, heightClass);
constexpr std::size_t atWidthClass = offsetof(G4TileHeader, widthClass);
constexpr std::size_t atReserved22 = offsetof(G4TileHeader, reserved22);
constexpr std::size_t atSecondTableCount = offsetof(G4TileHeader, secondTableCount);
constexpr std::size_t atReserved27 = offsetof(G4TileHeader, reserved27);
constexpr std::size_t atHeaderFlag = offsetof(G4TileHeader, headerFlag);
constexpr std::size_t atOrientationMark = offsetof(G4TileHeader, orientationMark);
constexpr std::size_t atReserved34 = offsetof(G4TileHeader, reserved34);
constexpr std::size_t atTableKind = offsetof(G4TileHeader, tableKind);
constexpr std::size_t atReserved37 = offsetof(G4TileHeader, reserved37);
constexpr std::size_t atResolution = offsetof(G4TileHeader, resolution);
constexpr std::size_t atReserved40 = offsetof(G4TileHeader, reserved40);

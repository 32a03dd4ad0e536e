// Converting between numpy's one byte per pixel (nonzero = black) and the library's packed rows
// (1 bit per pixel, most significant bit first, 1 = black). Plain loops, no Python: the module
// runs them with the interpreter lock released.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calspy {

// The bytes that hold one row of `width` pixels.
inline std::size_t rowBytes(int64_t width) {
    return static_cast<std::size_t>((width + 7) / 8);
}

// Packs `height` rows of `width` pixel bytes, each `rowStep` bytes after the one before and
// with `columnStep` bytes between pixels, into rows of `stride` bytes at `packed`. The bytes of
// a row beyond its last pixel are cleared.
void packRows(const uint8_t* pixels, std::ptrdiff_t rowStep, std::ptrdiff_t columnStep,
              int32_t width, int32_t height, uint8_t* packed, std::size_t stride);

// Spreads packed rows into one byte per pixel, 0 or 1, `width` bytes a row.
void unpackRows(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height,
                uint8_t* pixels);

// True when any row sets a bit beyond its last pixel, in the byte that holds that pixel.
bool anyPaddingBitSet(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height);

// Copies packed rows, clearing every bit beyond the last pixel of each row.
void copyWithoutPadding(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height,
                        uint8_t* copy, std::size_t copyStride);

}  // namespace calspy

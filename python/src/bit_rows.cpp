/*
 * Turns pixel bytes into bits and back, row by row, and detects or clears stray bits after a row's
 * end. Whole bytes are handled eight pixels at a time; a width that is no multiple of 8 leaves one
 * partial byte, treated apart. Unpacking looks bytes up in a table that is built once and only
 * read afterwards, so concurrent calls can share it. Sizes are not checked here: callers must pass
 * a width of at least 1 and strides that hold a whole row.
 */
#include "bit_rows.h"

#include <array>
#include <cstring>

namespace calspy {

namespace {

// For every byte value, the eight pixel bytes it stands for, first pixel in the lowest byte.
struct SpreadTable {
    std::array<uint64_t, 256> spread{};
    SpreadTable() {
        for (unsigned value = 0; value < 256; ++value) {
            uint8_t bytes[8];
            for (unsigned bit = 0; bit < 8; ++bit) bytes[bit] = (value >> (7 - bit)) & 1;
            // Copying with memcpy both here and in unpackRows keeps the pixel order the same on
            // little-endian and big-endian machines.
            std::memcpy(&spread[value], bytes, sizeof bytes);
        }
    }
};

const SpreadTable spreadTable;

// Sets a one for each pixel in use, from the top bit down: width 10 uses 2 bits of its last byte
// and gives 0xC0, while width 16 fills that byte and gives 0xFF.
uint8_t lastByteMask(int32_t width) {
    const int used = width % 8;
    return used == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - used));
}

uint8_t packEight(const uint8_t* pixel, std::ptrdiff_t columnStep, int count) {
    uint8_t byte = 0;
    for (int bit = 0; bit < count; ++bit, pixel += columnStep)
        if (*pixel != 0) byte |= static_cast<uint8_t>(0x80 >> bit);
    return byte;
}

}  // namespace

void packRows(const uint8_t* pixels, std::ptrdiff_t rowStep, std::ptrdiff_t columnStep,
              int32_t width, int32_t height, uint8_t* packed, std::size_t stride) {
    const std::size_t wholeBytes = static_cast<std::size_t>(width) / 8;
    const int lastBits = width % 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = pixels + rowStep * y;
        uint8_t* out = packed + stride * static_cast<std::size_t>(y);
        std::size_t byteIndex = 0;
        for (; byteIndex < wholeBytes; ++byteIndex, pixel += 8 * columnStep)
            out[byteIndex] = packEight(pixel, columnStep, 8);
        if (lastBits != 0) out[byteIndex++] = packEight(pixel, columnStep, lastBits);
        // The stride must be at least byteIndex, as the unsigned difference would otherwise wrap
        // to a huge count.
        std::memset(out + byteIndex, 0, stride - byteIndex);
    }
}

void unpackRows(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height,
                uint8_t* pixels) {
    const std::size_t wholeBytes = static_cast<std::size_t>(width) / 8;
    const std::size_t lastBits = static_cast<std::size_t>(width % 8);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = packed + stride * static_cast<std::size_t>(y);
        uint8_t* out = pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(y);
        for (std::size_t byteIndex = 0; byteIndex < wholeBytes; ++byteIndex, out += 8)
            std::memcpy(out, &spreadTable.spread[in[byteIndex]], 8);
        // Copies just the pixels left over, since a full eight would run into the next row or past
        // the end of the output.
        if (lastBits != 0) std::memcpy(out, &spreadTable.spread[in[wholeBytes]], lastBits);
    }
}

bool anyPaddingBitSet(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height) {
    if (width % 8 == 0) return false;
    // Width 10 gives 0x3F. Whole padding bytes after the last used one are not looked at.
    const uint8_t padding = static_cast<uint8_t>(~lastByteMask(width));
    const std::size_t last = rowBytes(width) - 1;
    for (int32_t y = 0; y < height; ++y)
        if (packed[stride * static_cast<std::size_t>(y) + last] & padding) return true;
    return false;
}

void copyWithoutPadding(const uint8_t* packed, std::size_t stride, int32_t width, int32_t height,
                        uint8_t* copy, std::size_t copyStride) {
    const std::size_t bytes = rowBytes(width);
    const uint8_t mask = lastByteMask(width);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = copy + copyStride * static_cast<std::size_t>(y);
        std::memcpy(out, packed + stride * static_cast<std::size_t>(y), bytes);
        out[bytes - 1] &= mask;
        std::memset(out + bytes, 0, copyStride - bytes);
    }
}

}  // namespace calspy

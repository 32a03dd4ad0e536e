// A digest of a loaded bitmap that strides and padding do not change: CRC-32 (the polynomial
// of zlib and PNG) over each row's bytes up to the width, the bits beyond the width cleared.
// The one-answer table compares what each door loads by it; header only, so that the 32-bit
// Windows test host and the native programs compute the same figure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace test_support {

class RowDigest {
  public:
    RowDigest() {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            uint32_t value = byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1)));
            table_[byte] = value;
        }
    }

    // Rows of `width` pixels, one bit each, the first pixel in the high bit.
    uint32_t ofRows(const uint8_t* pixels, std::size_t stride, int32_t width,
                    int32_t height) const {
        uint32_t crc = 0xFFFFFFFFu;
        const std::size_t whole = static_cast<std::size_t>(width) / 8;
        const int tail = width % 8;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
            for (std::size_t i = 0; i < whole; ++i) crc = step(crc, row[i]);
            if (tail != 0) crc = step(crc, static_cast<uint8_t>(row[whole] & (0xFF << (8 - tail))));
        }
        return crc ^ 0xFFFFFFFFu;
    }

  private:
    uint32_t step(uint32_t crc, uint8_t byte) const {
        return table_[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }

    uint32_t table_[256];
};

}  // namespace test_support

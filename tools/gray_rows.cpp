/*
 * Turns rows of gray values into packed bi-level rows and checks image sizes before memory is
 * committed to them. The functions share no state; callers supply the row buffers.
 */
#include "tools/gray_rows.h"

#include <limits>

#include "platform/codec_results.h"
#include "tools/messages.h"

void packGrayRow(const uint8_t* values, int32_t width, int threshold, uint8_t* row) {
    int32_t fullBytes = width / 8;
    for (int32_t i = 0; i < fullBytes; ++i) {
        const uint8_t* eight = values + 8 * i;
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            byte = static_cast<uint8_t>((byte << 1) | (eight[bit] < threshold ? 1 : 0));
        }
        row[i] = byte;
    }
    int32_t rest = width % 8;
    if (rest != 0) {
        uint8_t byte = 0;
        for (int bit = 0; bit < rest; ++bit) {
            // Pixels fill the last byte from the top bit down; the unused low bits stay 0.
            if (values[8 * fullBytes + bit] < threshold) byte |= static_cast<uint8_t>(0x80 >> bit);
        }
        row[fullBytes] = byte;
    }
}

void clearRowEnd(uint8_t* row, int32_t width) {
    int rest = width % 8;
    // For width 13 the rest is 5 and the mask 0xF8 keeps the top five bits. With a rest of 0,
    // row[width / 8] would lie past the pixels.
    if (rest != 0) row[width / 8] &= static_cast<uint8_t>(0xFF << (8 - rest));
}

Outcome checkImageSize(int64_t width, int64_t height, int64_t maxPixels) {
    // The margin of 31 lets a width be rounded up to 32 pixels without overflowing int32_t.
    constexpr int64_t largestSide = std::numeric_limits<int32_t>::max() - 31;
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) {
        return Outcome::failure(describeFilterResult(codecBadArguments));
    }
    uint64_t limit = maxPixels > 0 ? static_cast<uint64_t>(maxPixels) : defaultPixelLimit;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limit) {
        return Outcome::failure(describeFilterResult(codecImageTooLarge));
    }
    return Outcome::success();
}

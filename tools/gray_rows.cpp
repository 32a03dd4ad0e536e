/*
 * Turns 8-bit gray values into the 1-bit rows of a HostBitmap and checks image sizes against the
 * pixel limit. At a fixed level put and putPixel write ink straight into the image; at the
 * automatic level they only store values, and finish derives one level from the page and writes
 * all its rows. The image must therefore have its size before the first value arrives, and finish
 * must follow the last.
 */
#include "tools/gray_rows.h"

#include <calsfilter/calsfilter.h>

#include <cstring>
#include <limits>
#include <new>

#include "tools/messages.h"

namespace {

std::size_t rowBytesOf(int32_t width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

}  // namespace

GrayInk::GrayInk(HostBitmap& image, int threshold)
    : image_(image), threshold_(threshold), keeping_(threshold == automaticThreshold) {}

// The image is sized once its reader has read its header: the rows are kept from the first.
void GrayInk::put(int32_t y, const uint8_t* values) {
    const auto width = static_cast<std::size_t>(image_.width());
    if (!keeping_) {
        // No level is below 0; the library takes 0 for its default level.
        if (threshold_ == 0) {
            std::memset(image_.row(y), 0, rowBytesOf(image_.width()));
        } else {
            cals_threshold(values, width, image_.width(), 1, threshold_, image_.row(y),
                           rowBytesOf(image_.width()));
        }
        return;
    }
    // Kept rows lie end to end without padding. When memory ran out the values are dropped, and
    // finish reports it.
    if (keep()) std::memcpy(rows_.data() + static_cast<std::size_t>(y) * width, values, width);
}

// Tries the allocation once: short_ stops a new attempt at each later row or pixel.
bool GrayInk::keep() {
    if (rows_.empty() && !short_) {
        try {
            rows_.resize(static_cast<std::size_t>(image_.width()) *
                         static_cast<std::size_t>(image_.height()));
        } catch (const std::bad_alloc&) {
            short_ = true;
        }
    }
    return !short_;
}

void GrayInk::putPixel(int32_t x, int32_t y, uint8_t value) {
    if (keeping_) {
        if (!keep()) return;
        rows_[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width()) +
              static_cast<std::size_t>(x)] = value;
        return;
    }
    // At level 0 no value is ink, so the pixel stays as it is.
    if (threshold_ == 0) return;
    uint8_t ink = 0;
    cals_threshold(&value, 1, 1, 1, threshold_, &ink, 1);
    // Bits are only set, never cleared, so the row must start white. Pixel 10 is byte 1, mask 0x80
    // >> 2 = 0x20.
    if (ink != 0) image_.row(y)[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
}

bool GrayInk::finish() {
    if (!keeping_) return true;
    // Without any stored value there is nothing to convert, which counts as success unless memory
    // ran out.
    if (short_ || rows_.empty()) return !short_;
    const auto width = static_cast<std::size_t>(image_.width());
    int32_t level = CALS_DEFAULT_THRESHOLD;
    cals_threshold_level(rows_.data(), width, image_.width(), image_.height(), &level);
    for (int32_t y = 0; y < image_.height(); ++y) {
        cals_threshold(rows_.data() + static_cast<std::size_t>(y) * width, width, image_.width(), 1,
                       level, image_.row(y), rowBytesOf(image_.width()));
    }
    return true;
}

void clearRowEnd(uint8_t* row, int32_t width) {
    int rest = width % 8;
    // Width 13 leaves 5 pixels in byte 1, and the mask 0xF8 keeps them. A multiple of 8 is
    // skipped, since row[width / 8] would lie past the pixels.
    if (rest != 0) row[width / 8] &= static_cast<uint8_t>(0xFF << (8 - rest));
}

Outcome checkImageSize(int64_t width, int64_t height, int64_t maxPixels) {
    // The margin of 31 lets a width be rounded up to 32 bits without overflowing int32_t.
    constexpr int64_t largestSide = std::numeric_limits<int32_t>::max() - 31;
    if (width <= 0 || height <= 0 || width > largestSide || height > largestSide) {
        return Outcome::failure(describeFilterResult(CALS_E_BAD_ARGUMENTS));
    }
    uint64_t limit = maxPixels > 0 ? static_cast<uint64_t>(maxPixels) : CALS_DEFAULT_MAX_PIXELS;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > limit) {
        return Outcome::failure(describeFilterResult(CALS_E_IMAGE_TOO_LARGE));
    }
    return Outcome::success();
}

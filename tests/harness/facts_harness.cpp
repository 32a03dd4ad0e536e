// The public facts' calls on arrays of any size: gray levels to ink and the turn upright. Ink is
// exactly the levels below the threshold, and a turn moves every black pixel and makes none.
#include <cstring>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"
#include "tests/harness/harness_checks.h"
#include "tests/harness/harnesses.h"

namespace harness {
namespace {

// Counts set bits within the width and leaves out padding. The leftmost pixel is the highest bit:
// x = 10 is bit 5 of byte 1.
std::size_t blackPixels(const std::vector<uint8_t>& rows, std::size_t stride, int32_t width,
                        int32_t height) {
    std::size_t count = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            count +=
                (rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] >>
                 (7 - x % 8)) &
                1u;
    return count;
}

}  // namespace

std::string runFactsInput(const uint8_t* data, std::size_t size) {
    Findings findings;
    if (size < factsInputPrefix) return findings.text();
    // Gives 0 to 8, so each value must be accepted by both orientation calls below.
    const int32_t view = data[0] % 9;
    const int32_t width = (data[1] | data[2] << 8) % factsLargestSide + 1;
    const int32_t height = (data[3] | data[4] << 8) % factsLargestSide + 1;
    // 0 stays 0 and asks for the default; other bytes give 2 to 256. At 256 even level 255 becomes
    // ink, so the whole page must turn black.
    const int32_t threshold = data[5] == 0 ? 0 : data[5] + 1;
    const std::size_t padding = data[6] % 8;
    const uint8_t* levels = data + factsInputPrefix;
    const std::size_t given = size - factsInputPrefix;

    const std::size_t grayStride = static_cast<std::size_t>(width) + padding;
    // White throughout, which is what remains when the input ends after its prefix.
    std::vector<uint8_t> gray(grayStride * static_cast<std::size_t>(height), 255);
    std::size_t below = 0;
    const int32_t level = threshold == 0 ? CALS_DEFAULT_THRESHOLD : threshold;
    for (std::size_t i = 0; i < gray.size(); ++i) {
        if (given != 0) gray[i] = levels[i % given];
        // Levels in the padding are filled too but not counted, so a call that reads them as
        // pixels gives a different number of black ones.
        if (i % grayStride < static_cast<std::size_t>(width) && gray[i] < level) ++below;
    }
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8 + padding;
    // Neither black nor white throughout, so pixels that the call leaves unwritten are likely to
    // upset the count.
    std::vector<uint8_t> ink(stride * static_cast<std::size_t>(height), 0xA5);
    findings.require(cals_threshold(gray.data(), grayStride, width, height, threshold, ink.data(),
                                    stride) == CALS_OK,
                     "gray levels of a valid size are refused");
    const std::size_t black = blackPixels(ink, stride, width, height);
    findings.require(black == below, "ink is not the levels below the threshold");

    cals_orientation facts{};
    findings.require(cals_orientation_of(view, &facts) == CALS_OK, "a viewPerspective is refused");
    // A quarter turn exchanges the sides, and the stride must follow the new width: a page of 700
    // by 10 turns into rows of 10 pixels, 2 bytes before padding.
    const int32_t uprightWidth = facts.swaps_sides ? height : width;
    const int32_t uprightHeight = facts.swaps_sides ? width : height;
    const std::size_t uprightStride = (static_cast<std::size_t>(uprightWidth) + 7) / 8 + padding;
    std::vector<uint8_t> upright(uprightStride * static_cast<std::size_t>(uprightHeight), 0x5A);
    findings.require(cals_turn_upright(ink.data(), stride, width, height, view, upright.data(),
                                       uprightStride) == CALS_OK,
                     "a turn of a valid size is refused");
    findings.require(blackPixels(upright, uprightStride, uprightWidth, uprightHeight) == black,
                     "the turn changes the number of black pixels");
    return findings.text();
}

}  // namespace harness

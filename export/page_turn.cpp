/*
 * Builds the turned pixels in a second buffer and moves it into the page only once the turn
 * succeeds, so a failure leaves the page as it was.
 */
#include "export/page_turn.h"

#include <calsfilter/calsfilter.h>

#include <utility>

namespace cals::exports {

int turnUpright(Page& page) {
    cals_orientation facts{};
    // A value that cals_orientation_of refuses counts as upright too: the pixels stay untouched.
    if (cals_orientation_of(page.viewPerspective, &facts) != CALS_OK || page.viewPerspective == 0 ||
        page.viewPerspective == 6) {
        page.viewPerspective = 0;
        return CALS_OK;
    }
    const int32_t width = facts.swaps_sides ? page.height : page.width;
    const int32_t height = facts.swaps_sides ? page.width : page.height;
    // Rows fill whole 4-byte words: a width of 33 gives 64 / 32 = 2 words, 8 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::vector<uint8_t> upright;
    try {
        upright.resize(stride * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    }
    const int result = cals_turn_upright(page.pixels.data(), page.stride, page.width, page.height,
                                         page.viewPerspective, upright.data(), stride);
    if (result != CALS_OK) return result;
    page.pixels = std::move(upright);
    page.stride = stride;
    page.width = width;
    page.height = height;
    // Resolutions follow their sides: 200 by 100 becomes 100 by 200.
    if (facts.swaps_sides) std::swap(page.xDpi, page.yDpi);
    page.viewPerspective = 0;
    return CALS_OK;
}

}  // namespace cals::exports

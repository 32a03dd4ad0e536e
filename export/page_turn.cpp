/*
 * Redraws a decoded page's black pixels where they belong on the upright page, in a fresh bitmap
 * that then replaces the old one. turnUpright picks a row of `placements` by viewPerspective, and
 * place turns each source coordinate into its share of a target coordinate. `page` keeps its
 * pixels and its view until the new bitmap is complete, so a failed allocation leaves it as it
 * was.
 */
#include "export/page_turn.h"

#include <calsfilter/calsfilter.h>

#include <utility>

namespace cals::exports {

namespace {

// Where the stored pixel (x, y) stands on the upright page: upright X = xFromX * x + xFromY * y
// (+ the last column or row where the sign is negative), and the same for Y.
struct Placement {
    bool swapsSides;
    int xFromX, xFromY, yFromX, yFromY;
};

constexpr Placement placements[9] = {
    {false, 1, 0, 0, 1},    // 0: 000,270
    {false, -1, 0, 0, 1},   // 1: 180,090
    {false, 1, 0, 0, -1},   // 2: 000,090
    {false, -1, 0, 0, -1},  // 3: 180,270
    {true, 0, 1, -1, 0},    // 4: 090,270
    {true, 0, -1, -1, 0},   // 5: 090,090
    {false, 1, 0, 0, 1},    // 6: none
    {true, 0, 1, 1, 0},     // 7: 270,090
    {true, 0, -1, 1, 0},    // 8: 270,270
};

// A factor of 0 adds nothing, so one call of each pair gives the whole result. For view 4 on a
// page 100 columns wide, pixel (0, 5) goes to X = 5 and Y = 99 - 0 = 99.
int32_t place(int from, int32_t value, int32_t last) {
    if (from == 0) return 0;
    return from > 0 ? value : last - value;
}

}  // namespace

int turnUpright(Page& page) {
    const int32_t view = page.viewPerspective;
    if (view <= 0 || view == 6 || view > 8) {
        page.viewPerspective = 0;
        return CALS_OK;
    }
    const Placement& placement = placements[view];
    Page upright;
    upright.width = placement.swapsSides ? page.height : page.width;
    upright.height = placement.swapsSides ? page.width : page.height;
    // Rows are padded to whole 32-bit words: 33 columns take 8 bytes.
    upright.stride = ((static_cast<std::size_t>(upright.width) + 31) / 32) * 4;
    try {
        upright.pixels.assign(upright.stride * static_cast<std::size_t>(upright.height), 0);
    } catch (const std::bad_alloc&) {
        return CALS_E_CODEC_NO_MEMORY;
    }
    const int32_t lastColumn = page.width - 1;
    const int32_t lastRow = page.height - 1;
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.pixels.data() + static_cast<std::size_t>(y) * page.stride;
        for (int32_t x = 0; x < page.width; ++x) {
            // Pages are mostly white: whole white bytes are passed over.
            if ((x & 7) == 0 && row[x >> 3] == 0) {
                // The loop's own ++x adds the eighth step, so x lands on the next byte's first
                // pixel.
                x += 7;
                continue;
            }
            if (((row[x >> 3] >> (7 - (x & 7))) & 1) == 0) continue;
            const int32_t ux =
                place(placement.xFromX, x, lastColumn) + place(placement.xFromY, y, lastRow);
            const int32_t uy =
                place(placement.yFromX, x, lastColumn) + place(placement.yFromY, y, lastRow);
            upright.pixels[static_cast<std::size_t>(uy) * upright.stride + (ux >> 3)] |=
                static_cast<uint8_t>(0x80 >> (ux & 7));
        }
    }
    page.pixels = std::move(upright.pixels);
    page.stride = upright.stride;
    page.width = upright.width;
    page.height = upright.height;
    // Each resolution belongs to an axis, so it has to follow when the axes change places.
    if (placement.swapsSides) std::swap(page.xDpi, page.yDpi);
    page.viewPerspective = 0;
    return CALS_OK;
}

}  // namespace cals::exports

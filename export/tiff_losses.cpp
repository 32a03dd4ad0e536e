/*
 * Blanks the areas a salvage lost and sums them into a percentage and a sentence in the page's
 * losses. It runs on decoded pixels and needs a page with nonzero width and height, since the
 * percentage divides by their product.
 */
#include "export/tiff_losses.h"

#include <algorithm>
#include <cstring>

namespace cals::exports {

void clearArea(Page& page, const WhiteArea& area) {
    const std::size_t from = area.left / 8;
    // Whole bytes are cleared, so `left` should be a multiple of 8. The inner min keeps the
    // subtraction from wrapping when the area starts beyond the row.
    const std::size_t bytes = std::min<std::size_t>(
        (area.width + 7) / 8, page.rowBytes() - std::min(from, page.rowBytes()));
    for (uint32_t y = area.top; y < area.top + area.rows && y < static_cast<uint32_t>(page.height);
         ++y)
        std::memset(page.pixels.data() + y * page.stride + from, 0, bytes);
}

void describeTiffLoss(const TiffFields& fields, const TiffSalvage& salvage, Page& page) {
    uint64_t whitePixels = 0;
    for (const WhiteArea& area : salvage.white) {
        clearArea(page, area);
        // A tile may overhang the right edge: at left 512 on a 600-pixel page, a 512-wide tile
        // counts 88 per row.
        whitePixels +=
            static_cast<uint64_t>(std::min(area.width, fields.width - area.left)) * area.rows;
    }
    const uint64_t all = static_cast<uint64_t>(fields.width) * fields.height;
    // Rounds down, so losing 1 pixel in 1000 reports 99%.
    const auto kept = static_cast<int>(100 * (all - std::min(all, whitePixels)) / all);
    const char* what = fields.tiled ? "tiles" : "strips";
    page.losses.damaged = true;
    // A page of one strip is one stream: its rows before the break.
    if (!fields.tiled && salvage.total == 1 && salvage.white.size() == 1)
        page.losses.rowsKept = static_cast<int32_t>(salvage.white.front().top);
    page.losses.description = std::to_string(salvage.broken) + " of " +
                              std::to_string(salvage.total) + " " + what +
                              " do not decode whole: what they lose is white (kept " +
                              std::to_string(kept) + "% of the page)";
    if (!salvage.reason.empty()) page.losses.description += "; " + salvage.reason;
}

}  // namespace cals::exports

/*
 * Rewrites a bitmap in memory so that its stored pixels stand upright, driven by a table with one
 * row per viewPerspective. turnUpright checks the value, builds a second bitmap with the sides
 * swapped where needed, fills it by whole rows or pixel by pixel, and moves it over the caller's
 * image as the last step. A failure therefore leaves the image as it was.
 */
#include "tools/orientation_turn.h"

#include <cstring>
#include <utility>

#include "tools/messages.h"

namespace {

// Where the stored pixel (x, y) of a width x height image stands on the upright page:
// upright X = xFromX * x + xFromY * y + xBase, and the same for Y. swapsSides when the upright
// page is height x width.
struct Placement {
    bool swapsSides;
    int xFromX, xFromY, yFromX, yFromY;
    // Each coefficient of -1 has its matching flag set, which adds the last column or row so that
    // the mirrored coordinate runs from 0 instead of below it.
    bool xFromLastColumn, xFromLastRow, yFromLastColumn, yFromLastRow;
};

// Indexed by viewPerspective; the pel path and line progression of each are in the comment.
constexpr Placement placements[9] = {
    {false, 1, 0, 0, 1, false, false, false, false},  // 0: 000,270
    {false, -1, 0, 0, 1, true, false, false, false},  // 1: 180,090
    {false, 1, 0, 0, -1, false, false, false, true},  // 2: 000,090
    {false, -1, 0, 0, -1, true, false, false, true},  // 3: 180,270
    {true, 0, 1, -1, 0, false, false, true, false},   // 4: 090,270
    {true, 0, -1, -1, 0, false, true, true, false},   // 5: 090,090
    {false, 1, 0, 0, 1, false, false, false, false},  // 6: none
    {true, 0, 1, 1, 0, false, false, false, false},   // 7: 270,090
    {true, 0, -1, 1, 0, false, true, false, false},   // 8: 270,270
};

// Sets only black pixels, so upright must be white and already have the turned size. With view 4
// and a 3 x 2 image, yBase is 2 and the stored pixel (0, 1) lands at X = 1, Y = 2, the bottom
// right of the 2 x 3 page.
void placeBlackPixels(const HostBitmap& stored, const Placement& placement, HostBitmap& upright) {
    const int32_t lastColumn = stored.width() - 1;
    const int32_t lastRow = stored.height() - 1;
    const int32_t xBase =
        (placement.xFromLastColumn ? lastColumn : 0) + (placement.xFromLastRow ? lastRow : 0);
    const int32_t yBase =
        (placement.yFromLastColumn ? lastColumn : 0) + (placement.yFromLastRow ? lastRow : 0);
    const int32_t rowBytes = (stored.width() + 7) / 8;
    for (int32_t y = 0; y < stored.height(); ++y) {
        const uint8_t* row = stored.row(y);
        for (int32_t byteIndex = 0; byteIndex < rowBytes; ++byteIndex) {
            uint8_t byte = row[byteIndex];
            // Pages are mostly white: whole white bytes are passed over.
            for (int bit = 0; byte != 0; ++bit, byte = static_cast<uint8_t>(byte << 1)) {
                // The loop's own step still shifts the byte, and the loop ends once no black bit
                // is left in it.
                if ((byte & 0x80) == 0) continue;
                int32_t x = byteIndex * 8 + bit;
                // Bits past the width are padding in the row's last byte; mirrored, they would get
                // a negative coordinate.
                if (x > lastColumn) break;
                int32_t uprightX = placement.xFromX * x + placement.xFromY * y + xBase;
                int32_t uprightY = placement.yFromX * x + placement.yFromY * y + yBase;
                upright.setBlack(uprightX, uprightY);
            }
        }
    }
}

}  // namespace

Outcome turnUpright(HostBitmap& image) {
    int32_t view = image.record().viewPerspective;
    // Must come before the lookup, as the table has entries for 0 to 8 only.
    if (view < 0 || view > 8) {
        return Outcome::failure("viewPerspective " + std::to_string(view) +
                                " stands for no orientation");
    }
    const Placement& placement = placements[view];
    if (view == 0 || view == 6) {
        image.record().viewPerspective = 0;
        return Outcome::success();
    }
    HostBitmap upright;
    int32_t allocated = placement.swapsSides ? upright.allocate(image.height(), image.width())
                                             : upright.allocate(image.width(), image.height());
    if (allocated != 1) return Outcome::failure(describeFilterResult(allocated));
    // The move below replaces the record too, so the resolution has to be carried over.
    upright.record().resolution = image.record().resolution;
    upright.record().viewPerspective = 0;
    // View 2 only reverses the order of the rows, so they are copied whole; this needs both
    // bitmaps to have the same stride.
    if (view == 2) {
        const std::size_t rowBytes = static_cast<std::size_t>(image.stride());
        for (int32_t y = 0; y < image.height(); ++y) {
            std::memcpy(upright.row(image.height() - 1 - y), image.row(y), rowBytes);
        }
    } else {
        placeBlackPixels(image, placement, upright);
    }
    image = std::move(upright);
    return Outcome::success();
}

/*
 * Compares an image's shape with what the chosen format's header can record, before any coding.
 * The format picks the limits and the name used in messages; then width, height, orientation and
 * resolution are tested in that order, and the first that fails gives the reason.
 */
#include "api/save_reasons.h"

#include <string>

#include "api/error_reason.h"
#include "calsfilter/calsfilter.h"

namespace cals {

namespace {

// A width of 9000 against a limit of 8000 reads "A width of 9000 is more than a CALS header holds
// (8000)."
int tooLarge(const char* side, int32_t value, int32_t largest, const char* holder) {
    return failBecause(CALS_E_NOT_SUPPORTED, std::string("A ") + side + " of " +
                                                 std::to_string(value) + " is more than " + holder +
                                                 " holds (" + std::to_string(largest) + ").");
}

}  // namespace

int refuseUnholdable(const SavedShape& shape, int32_t format) {
    const bool tileFile = format == CALS_FORMAT_G4TILE;
    const char* holder = tileFile ? "a Group 4 tile file" : "a CALS header";
    // A side equal to its limit still passes.
    const int32_t widest = tileFile ? CALS_G4TILE_MAX_WIDTH : CALS_HEADER_MAX_SIDE;
    const int32_t highest = tileFile ? CALS_G4TILE_MAX_HEIGHT : CALS_HEADER_MAX_SIDE;
    if (shape.width > widest) return tooLarge("width", shape.width, widest, holder);
    if (shape.height > highest) return tooLarge("height", shape.height, highest, holder);
    if (!tileFile && shape.viewPerspective == 6) {
        return failBecause(CALS_E_NOT_SUPPORTED,
                           "A viewPerspective of 6 has no CALS orientation (rorient).");
    }
    // 300 x 200 is refused, and so is 0 x 300; 0 x 0 passes.
    if (shape.xDpi != shape.yDpi) {
        return failBecause(CALS_E_NOT_SUPPORTED, "The resolution differs across and down (" +
                                                     std::to_string(shape.xDpi) + " x " +
                                                     std::to_string(shape.yDpi) +
                                                     " dpi): " + holder + " records one for both.");
    }
    return CALS_OK;
}

}  // namespace cals

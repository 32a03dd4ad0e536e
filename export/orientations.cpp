#include "export/orientations.h"

#include <calsfilter/calsfilter.h>

namespace cals::exports {

namespace {

// The library's facts of a viewPerspective; those of 0 (upright) for a value that is none.
cals_orientation factsOf(int32_t viewPerspective) {
    cals_orientation facts{};
    if (cals_orientation_of(viewPerspective, &facts) != CALS_OK) cals_orientation_of(0, &facts);
    return facts;
}

}  // namespace

uint16_t tiffOrientationOf(int32_t viewPerspective) {
    return static_cast<uint16_t>(factsOf(viewPerspective).tiff_orientation);
}

int32_t viewPerspectiveOfTiff(uint16_t orientation) {
    int32_t view = 0;
    return cals_view_perspective_of_tiff(orientation, &view) == CALS_OK ? view : 0;
}

int32_t clockwiseTurnOf(int32_t viewPerspective) {
    return factsOf(viewPerspective).pdf_turn;
}

}  // namespace cals::exports

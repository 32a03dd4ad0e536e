/*
 * Turns the library's orientation facts into rorient numbers and into a mapping from the upright
 * page back to stored pixels. UprightMapping fixes its origin and unit steps once in the
 * constructor, so each later lookup is a subtraction and a projection.
 */
#include "gdal/page_orientation.h"

#include <calsfilter/calsfilter.h>

namespace cals_gdal {

bool rorientOf(int32_t viewPerspective, Rorient* rorient) {
    cals_orientation facts{};
    // A negative rotation means that there is no record to give; `*rorient` is then left
    // untouched.
    if (cals_orientation_of(viewPerspective, &facts) != CALS_OK || facts.rotation < 0) return false;
    *rorient = Rorient{facts.rotation, facts.direction};
    return true;
}

std::string rorientText(int32_t viewPerspective) {
    const char* text = cals_rorient_text(viewPerspective);
    return text != nullptr ? text : "none";
}

UprightMapping::UprightMapping(int32_t viewPerspective, int32_t storedWidth, int32_t storedHeight)
    : storedWidth_(storedWidth), storedHeight_(storedHeight) {
    cals_orientation facts{};
    // On failure the member defaults stand, which map every point to itself.
    if (cals_orientation_of(viewPerspective, &facts) != CALS_OK) return;
    pelX_ = facts.pixel_step_x, pelY_ = facts.pixel_step_y;
    lineX_ = facts.row_step_x, lineY_ = facts.row_step_y;
    swapsSides_ = facts.swaps_sides != 0;
    identity_ = pelX_ == 1 && lineY_ == 1;
    // A step that runs left or up starts from the far edge of the upright page.
    originX_ = (pelX_ < 0 ? storedWidth - 1 : 0) + (lineX_ < 0 ? storedHeight - 1 : 0);
    originY_ = (pelY_ < 0 ? storedWidth - 1 : 0) + (lineY_ < 0 ? storedHeight - 1 : 0);
    // The steps are orthonormal, so going back is projecting onto them.
    stepX_ = pelX_;
    stepY_ = lineX_;
}

// With 100 x 50 stored pixels, pel step (0, -1) and line step (1, 0), the origin is (0, 99), so
// upright (3, 90) gives stored (9, 3).
void UprightMapping::storedPoint(int32_t uprightX, int32_t uprightY, int32_t* storedX,
                                 int32_t* storedY) const {
    const int32_t dx = uprightX - originX_;
    const int32_t dy = uprightY - originY_;
    *storedX = dx * pelX_ + dy * pelY_;
    *storedY = dx * lineX_ + dy * lineY_;
}

}  // namespace cals_gdal

#include "tools/orientations.h"

#include <calsfilter/calsfilter.h>

#include <cstdio>

namespace {

// How the rows of each viewPerspective run, in words; the numbers are the library's
// (cals_orientation_of).
constexpr const char* orientationRows[9] = {
    "pel path left to right, lines top to bottom (upright)",
    "pel path right to left, lines top to bottom",
    "pel path left to right, lines bottom to top",
    "pel path right to left, lines bottom to top",
    "pel path bottom to top, lines left to right",
    "pel path bottom to top, lines right to left",
    "no CALS orientation",
    "pel path top to bottom, lines left to right",
    "pel path top to bottom, lines right to left",
};

}  // namespace

std::string rorientText(int32_t viewPerspective) {
    cals_orientation facts{};
    if (cals_orientation_of(viewPerspective, &facts) != CALS_OK || facts.rotation < 0)
        return "none";
    // Pel path, then line progression counter-clockwise from it, three digits each.
    char text[16];
    std::snprintf(text, sizeof text, "%03d,%03d", static_cast<int>(facts.rotation),
                  static_cast<int>(facts.direction));
    return text;
}

std::string orientationWords(int32_t viewPerspective) {
    if (viewPerspective < 0 || viewPerspective > 8) return "not a known orientation";
    return orientationRows[viewPerspective];
}

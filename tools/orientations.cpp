/*
 * Puts a viewPerspective into words for display, taking the numeric form from the library and the
 * description from a table indexed by the value itself.
 */
#include "tools/orientations.h"

#include <calsfilter/calsfilter.h>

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
    // The null test comes first because a std::string may not be built from a null pointer.
    const char* text = cals_rorient_text(viewPerspective);
    return text != nullptr ? text : "none";
}

std::string orientationWords(int32_t viewPerspective) {
    // Keeps the index within the nine rows; 6 passes and has its own entry.
    if (viewPerspective < 0 || viewPerspective > 8) return "not a known orientation";
    return orientationRows[viewPerspective];
}

#include "tools/orientations.h"

namespace {

struct OrientationRow {
    const char* rorient;  // pel path, then line progression counter-clockwise from it
    const char* words;
};

constexpr OrientationRow orientationRows[9] = {
    {"000,270", "pel path left to right, lines top to bottom (upright)"},
    {"180,090", "pel path right to left, lines top to bottom"},
    {"000,090", "pel path left to right, lines bottom to top"},
    {"180,270", "pel path right to left, lines bottom to top"},
    {"090,270", "pel path bottom to top, lines left to right"},
    {"090,090", "pel path bottom to top, lines right to left"},
    {"none", "no CALS orientation"},
    {"270,090", "pel path top to bottom, lines left to right"},
    {"270,270", "pel path top to bottom, lines right to left"},
};

}  // namespace

std::string rorientText(int32_t viewPerspective) {
    if (viewPerspective < 0 || viewPerspective > 8) return "none";
    return orientationRows[viewPerspective].rorient;
}

std::string orientationWords(int32_t viewPerspective) {
    if (viewPerspective < 0 || viewPerspective > 8) return "not a known orientation";
    return orientationRows[viewPerspective].words;
}

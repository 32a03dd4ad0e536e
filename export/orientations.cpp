#include "export/orientations.h"

namespace cals::exports {

namespace {

struct Orientation {
    uint16_t tiff;      // where the stored first row and first column stand on the upright page
    int32_t clockwise;  // turn that shows the stored rows upright; -1: a mirror
};

constexpr Orientation orientations[9] = {
    {1, 0},    // 0: 000,270 upright
    {2, -1},   // 1: 180,090 rows right to left
    {4, -1},   // 2: 000,090 lines bottom to top
    {3, 180},  // 3: 180,270 half a turn
    {8, 270},  // 4: 090,270 rows bottom to top, lines left to right
    {7, -1},   // 5: 090,090 rows bottom to top, lines right to left
    {1, 0},    // 6: no orientation
    {5, -1},   // 7: 270,090 rows top to bottom, lines left to right
    {6, 90},   // 8: 270,270 rows top to bottom, lines right to left
};

bool known(int32_t viewPerspective) {
    return viewPerspective >= 0 && viewPerspective < 9;
}

}  // namespace

uint16_t tiffOrientationOf(int32_t viewPerspective) {
    return known(viewPerspective) ? orientations[viewPerspective].tiff : 1;
}

int32_t viewPerspectiveOfTiff(uint16_t orientation) {
    for (int32_t view = 1; view < 9; ++view) {
        if (view != 6 && orientations[view].tiff == orientation) return view;
    }
    return 0;
}

int32_t clockwiseTurnOf(int32_t viewPerspective) {
    return known(viewPerspective) ? orientations[viewPerspective].clockwise : 0;
}

}  // namespace cals::exports

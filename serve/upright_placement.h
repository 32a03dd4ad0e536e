// Where each pixel of the upright page comes from in the stored rows, for each viewPerspective.
// The placement is not restated here: it is read off the library's own turn, which is asked once
// where three pixels of a small probe land.
#pragma once

#include <cstdint>

namespace cals::serve {

// stored x = xFromX * X + xFromY * Y + (xFromLast ? storedWidth - 1 : 0) for upright (X, Y);
// the same for y. swapsSides: the upright page is storedHeight x storedWidth.
struct UprightPlacement {
    bool swapsSides = false;
    int32_t xFromX = 1, xFromY = 0, yFromX = 0, yFromY = 1;
    bool xFromLast = false, yFromLast = false;
    bool identity() const {
        return !swapsSides && xFromX == 1 && yFromY == 1 && !xFromLast && !yFromLast;
    }
};

// The placement for a viewPerspective (0 to 8); false when the library cannot turn it.
bool uprightPlacement(int32_t viewPerspective, UprightPlacement& placement);

}  // namespace cals::serve

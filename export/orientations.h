// The host's viewPerspective (0 to 8) as the outputs record it: a TIFF Orientation tag, or a
// PDF page rotation where a turn is all that stands between the stored rows and the upright page.
// The facts are the library's one table (cals_orientation_of).
#pragma once

#include <cstdint>

namespace cals::exports {

// The TIFF Orientation for a viewPerspective; 1 (top left) for upright and for none.
uint16_t tiffOrientationOf(int32_t viewPerspective);
// The viewPerspective of a TIFF Orientation; 0 for top left and for a value that is no tag.
int32_t viewPerspectiveOfTiff(uint16_t orientation);

// Degrees clockwise (0, 90, 180, 270) that show the stored rows upright, or -1 where a mirror
// is needed too (viewPerspective 1, 2, 5, 7).
int32_t clockwiseTurnOf(int32_t viewPerspective);

}  // namespace cals::exports

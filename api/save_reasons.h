// Why an image cannot be held in a format, said before anything is coded.
#pragma once

#include <cstdint>

namespace cals {

struct SavedShape {
    int32_t width, height, xDpi, yDpi, viewPerspective;
};

// CALS_OK, or CALS_E_NOT_SUPPORTED with the reason: a side beyond what the format's header
// holds, a viewPerspective without a CALS orientation, two resolutions for a format of one.
int refuseUnholdable(const SavedShape& shape, int32_t format);

}  // namespace cals

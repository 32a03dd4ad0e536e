// The host's orientation code and the orientation bits that travel in StreamDescriptor.flags.
#pragma once

#include <cstdint>

using ViewPerspective = int32_t;

// ViewPerspective 6 has no orientation bit and no CALS orientation record.
constexpr ViewPerspective viewPerspectiveWithoutOrientation = 6;
// Reported when none of the orientation bits is set.
constexpr ViewPerspective viewPerspectiveWhenNoBit = 2;

struct OrientationBit {
    uint32_t bit;
    ViewPerspective viewPerspective;
};

// Tested in this order; the first bit present decides.
constexpr OrientationBit orientationBitTable[] = {
    {0x1, 0}, {0x10, 4}, {0x80, 3}, {0x20, 8}, {0x100, 5}, {0x200, 1}, {0x400, 7},
};

inline ViewPerspective viewPerspectiveFromFlags(uint32_t flags) {
    for (const OrientationBit& entry : orientationBitTable) {
        if (flags & entry.bit) return entry.viewPerspective;
    }
    return viewPerspectiveWhenNoBit;
}

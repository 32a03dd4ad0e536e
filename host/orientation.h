// The host's orientation code and the orientation bits that travel in StreamDescriptor.flags.
#pragma once

#include <cstdint>

using ViewPerspective = int32_t;

// ViewPerspective 6 has no orientation bit and no CALS orientation record.
constexpr ViewPerspective viewPerspectiveWithoutOrientation = 6;
// Reported when none of the orientation bits is set.
constexpr ViewPerspective viewPerspectiveWhenNoBit = 2;

// The orientation bits, each named after the ViewPerspective it stands for.
constexpr uint32_t orientationBitView0 = 0x1;
constexpr uint32_t orientationBitView4 = 0x10;
constexpr uint32_t orientationBitView8 = 0x20;
constexpr uint32_t orientationBitView3 = 0x80;
constexpr uint32_t orientationBitView5 = 0x100;
constexpr uint32_t orientationBitView1 = 0x200;
constexpr uint32_t orientationBitView7 = 0x400;

struct OrientationBit {
    uint32_t bit;
    ViewPerspective viewPerspective;
};

// Tested in this order; the first bit present decides.
constexpr OrientationBit orientationBitTable[] = {
    {orientationBitView0, 0}, {orientationBitView4, 4}, {orientationBitView3, 3},
    {orientationBitView8, 8}, {orientationBitView5, 5}, {orientationBitView1, 1},
    {orientationBitView7, 7},
};

inline ViewPerspective viewPerspectiveFromFlags(uint32_t flags) {
    for (const OrientationBit& entry : orientationBitTable) {
        if (flags & entry.bit) return entry.viewPerspective;
    }
    return viewPerspectiveWhenNoBit;
}

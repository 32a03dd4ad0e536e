#include "cals/cals_orientation.h"

namespace {

// Indexed by ViewPerspective 0 to 8; 6 has no record.
struct OrientationEntry {
    bool writable;
    CalsOrientation orientation;
};

constexpr OrientationEntry orientationByViewPerspective[] = {
    {true, {0, 270}}, {true, {180, 90}}, {true, {0, 90}},   {true, {180, 270}}, {true, {90, 270}},
    {true, {90, 90}}, {false, {0, 0}},   {true, {270, 90}}, {true, {270, 270}},
};

constexpr int32_t directionDown = 270;

}  // namespace

bool findCalsOrientation(ViewPerspective viewPerspective, CalsOrientation* orientation) {
    constexpr int32_t count = static_cast<int32_t>(sizeof orientationByViewPerspective /
                                                   sizeof orientationByViewPerspective[0]);
    if (viewPerspective < 0 || viewPerspective >= count) return false;
    const OrientationEntry& entry = orientationByViewPerspective[viewPerspective];
    if (!entry.writable) return false;
    *orientation = entry.orientation;
    return true;
}

uint32_t orientationBitForCals(const CalsOrientation& orientation) {
    if (orientation.direction == directionDown) {
        switch (orientation.rotation) {
            case 0:
                return orientationBitView0;
            case 90:
                return orientationBitView4;
            case 180:
                return orientationBitView3;
            case 270:
                return orientationBitView8;
            default:
                return 0;
        }
    }
    // Direction 90, and any other direction, invalid values included.
    switch (orientation.rotation) {
        case 90:
            return orientationBitView5;
        case 180:
            return orientationBitView1;
        case 270:
            return orientationBitView7;
        default:
            return 0;
    }
}

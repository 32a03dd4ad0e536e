#include "cals/cals_orientation.h"

namespace {

// Each ViewPerspective with a CALS orientation record, and the orientation bit that the record
// stands for when read (2 has none: it is what no bit means). 6 has no record.
struct OrientationEntry {
    ViewPerspective viewPerspective;
    CalsOrientation orientation;
    uint32_t bit;
};

constexpr OrientationEntry orientations[] = {
    {0, {0, 270}, orientationBitView0},
    {1, {180, 90}, orientationBitView1},
    {2, {0, 90}, 0},
    {3, {180, 270}, orientationBitView3},
    {4, {90, 270}, orientationBitView4},
    {5, {90, 90}, orientationBitView5},
    {7, {270, 90}, orientationBitView7},
    {8, {270, 270}, orientationBitView8},
};

constexpr int32_t directionDown = 270;
constexpr int32_t directionUp = 90;

}  // namespace

bool findCalsOrientation(ViewPerspective viewPerspective, CalsOrientation* orientation) {
    for (const OrientationEntry& entry : orientations) {
        if (entry.viewPerspective == viewPerspective) {
            *orientation = entry.orientation;
            return true;
        }
    }
    return false;
}

uint32_t orientationBitForCals(const CalsOrientation& orientation) {
    // Any direction but 270, invalid values included, is read as 90.
    const int32_t direction = orientation.direction == directionDown ? directionDown : directionUp;
    for (const OrientationEntry& entry : orientations) {
        if (entry.orientation.rotation == orientation.rotation &&
            entry.orientation.direction == direction)
            return entry.bit;
    }
    return 0;
}

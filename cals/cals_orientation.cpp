#include "cals/cals_orientation.h"

#include <cstdio>

namespace {

constexpr int32_t directionDown = 270;
constexpr int32_t directionUp = 90;

// Indexed by ViewPerspective. The TIFF tag names the corner where the stored first row and
// first column stand on the upright page; the turn is what a PDF /Rotate can show unmirrored.
constexpr ViewPerspectiveFacts viewPerspectiveFacts[9] = {
    {true, {0, 270}, orientationBitView0, 1, 0},      // upright
    {true, {180, 90}, orientationBitView1, 2, -1},    // rows right to left
    {true, {0, 90}, 0, 4, -1},                        // lines bottom to top
    {true, {180, 270}, orientationBitView3, 3, 180},  // half a turn
    {true, {90, 270}, orientationBitView4, 8, 270},   // rows bottom to top, lines left to right
    {true, {90, 90}, orientationBitView5, 7, -1},     // rows bottom to top, lines right to left
    {false, {-1, -1}, 0, 1, 0},                       // no orientation: shown as stored
    {true, {270, 90}, orientationBitView7, 5, -1},    // rows top to bottom, lines left to right
    {true, {270, 270}, orientationBitView8, 6, 90},   // rows top to bottom, lines right to left
};

}  // namespace

const ViewPerspectiveFacts* findViewPerspectiveFacts(ViewPerspective viewPerspective) {
    if (viewPerspective < 0 || viewPerspective > 8) return nullptr;
    return &viewPerspectiveFacts[viewPerspective];
}

std::string rorientValue(const CalsOrientation& orientation) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d,%03d", static_cast<int>(orientation.rotation),
                  static_cast<int>(orientation.direction));
    return text;
}

bool findCalsOrientation(ViewPerspective viewPerspective, CalsOrientation* orientation) {
    const ViewPerspectiveFacts* facts = findViewPerspectiveFacts(viewPerspective);
    if (facts == nullptr || !facts->hasRecord) return false;
    *orientation = facts->orientation;
    return true;
}

uint32_t orientationBitForCals(const CalsOrientation& orientation) {
    // Any direction but 270, invalid values included, is read as 90.
    const int32_t direction = orientation.direction == directionDown ? directionDown : directionUp;
    for (const ViewPerspectiveFacts& facts : viewPerspectiveFacts) {
        if (facts.hasRecord && facts.orientation.rotation == orientation.rotation &&
            facts.orientation.direction == direction)
            return facts.bit;
    }
    return 0;
}

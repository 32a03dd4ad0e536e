#include "serve/upright_placement.h"

#include <array>
#include <mutex>

#include "calsfilter/calsfilter.h"

namespace cals::serve {
namespace {

constexpr int32_t probeWidth = 3, probeHeight = 2;

struct Point {
    int32_t x = -1, y = -1;
};

// Turns a probe with one black pixel at (x, y) upright through the library; where it lands.
bool landing(int32_t viewPerspective, bool swaps, int32_t x, int32_t y, Point& landed) {
    uint8_t stored[probeHeight] = {};
    stored[y] = static_cast<uint8_t>(0x80u >> x);
    uint8_t upright[probeWidth] = {};
    if (cals_turn_upright(stored, 1, probeWidth, probeHeight, viewPerspective, upright, 1) !=
        CALS_OK)
        return false;
    const int32_t width = swaps ? probeHeight : probeWidth;
    const int32_t height = swaps ? probeWidth : probeHeight;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            if ((upright[row] >> (7 - column)) & 1) landed = Point{column, row};
    return landed.x >= 0;
}

bool probe(int32_t viewPerspective, UprightPlacement& placement) {
    cals_orientation orientation{};
    if (cals_orientation_of(viewPerspective, &orientation) != CALS_OK) return false;
    const bool swaps = orientation.swaps_sides != 0;
    Point origin, across, down;
    if (!landing(viewPerspective, swaps, 0, 0, origin) ||
        !landing(viewPerspective, swaps, 1, 0, across) ||
        !landing(viewPerspective, swaps, 0, 1, down))
        return false;
    // Upright U = origin + x * a + y * d, with a and d unit steps; the inverse is the transpose.
    const int32_t ax = across.x - origin.x, ay = across.y - origin.y;
    const int32_t dx = down.x - origin.x, dy = down.y - origin.y;
    placement.swapsSides = swaps;
    placement.xFromX = ax;
    placement.xFromY = ay;
    placement.yFromX = dx;
    placement.yFromY = dy;
    // Stored x counts from the last column where a step across goes back on the page.
    placement.xFromLast = ax + ay < 0;
    placement.yFromLast = dx + dy < 0;
    return true;
}

}  // namespace

bool uprightPlacement(int32_t viewPerspective, UprightPlacement& placement) {
    static std::array<UprightPlacement, 9> placements;
    static std::array<bool, 9> known{};
    static std::once_flag probed;
    std::call_once(probed, [] {
        for (int32_t view = 0; view <= 8; ++view) known[view] = probe(view, placements[view]);
    });
    if (viewPerspective < 0 || viewPerspective > 8 || !known[viewPerspective]) return false;
    placement = placements[viewPerspective];
    return true;
}

}  // namespace cals::serve

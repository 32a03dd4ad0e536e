#include "serve/upright_placement.h"

#include <array>
#include <mutex>

#include "calsfilter/calsfilter.h"
#include "calsfilter/calsfilter_export.h"

namespace cals::serve {
namespace {

constexpr int32_t probeWidth = 3, probeHeight = 2;

struct Point {
    int32_t x = -1, y = -1;
};

// Turns a probe with one black pixel at (x, y) upright through the library; where it lands,
// and the upright page's size.
bool landing(int32_t viewPerspective, int32_t x, int32_t y, Point& landed, Point& size) {
    uint8_t pixels[probeHeight * 4] = {};
    pixels[y * 4] = static_cast<uint8_t>(0x80u >> x);
    cals_image probe{};
    probe.width = probeWidth;
    probe.height = probeHeight;
    probe.stride = 4;
    probe.pixels = pixels;
    probe.x_dpi = probe.y_dpi = 200;
    probe.view_perspective = viewPerspective;
    cals_export_options options{};
    options.upright = 1;
    options.threads = 1;
    cals_export* document = nullptr;
    if (cals_export_new(&options, &document) != CALS_OK) return false;
    void* data = nullptr;
    size_t bytes = 0;
    int result = cals_export_add_image(document, &probe);
    if (result == CALS_OK)
        result = cals_export_write_memory(document, CALS_FORMAT_TYPE1, &data, &bytes, nullptr);
    cals_export_free(document);
    if (result != CALS_OK) return false;
    cals_image upright{};
    result = cals_load_memory(data, bytes, nullptr, &upright);
    cals_free(data);
    if (result != CALS_OK) return false;
    size = Point{upright.width, upright.height};
    for (int32_t row = 0; row < upright.height; ++row)
        for (int32_t column = 0; column < upright.width; ++column)
            if ((upright.pixels[row * upright.stride + column / 8] >> (7 - column % 8)) & 1)
                landed = Point{column, row};
    cals_image_free(&upright);
    return landed.x >= 0;
}

bool probe(int32_t viewPerspective, UprightPlacement& placement) {
    Point origin, across, down, size;
    if (!landing(viewPerspective, 0, 0, origin, size) ||
        !landing(viewPerspective, 1, 0, across, size) ||
        !landing(viewPerspective, 0, 1, down, size))
        return false;
    // Upright U = origin + x * a + y * d, with a and d unit steps; the inverse is the transpose.
    const int32_t ax = across.x - origin.x, ay = across.y - origin.y;
    const int32_t dx = down.x - origin.x, dy = down.y - origin.y;
    placement.swapsSides = size.x == probeHeight;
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

// The facts of the formats, as public calls: densities, orientations, the turn upright, gray
// levels to ink and the keywords of the records.
#include <cstring>
#include <string>
#include <vector>

#include "api/error_reason.h"
#include "cals/cals_density.h"
#include "cals/cals_header_lenient.h"
#include "cals/cals_header_records.h"
#include "cals/cals_orientation.h"
#include "calsfilter/calsfilter.h"
#include "coding/codec_results.h"
#include "g4tile/g4tile_format.h"

// The public facts are the formats' own.
static_assert(CALS_HEADER_MAX_SIDE == calsLargestPixelCount, "rpelcnt's largest count");
static_assert(CALS_G4TILE_MAX_WIDTH == g4TileMaxWidth && CALS_G4TILE_MAX_HEIGHT == g4TileMaxHeight,
              "the tile file header's largest sides");
static_assert(CALS_DEFAULT_MAX_PIXELS == defaultPixelLimit, "the codec service's pixel limit");

namespace {

// Otsu's method: the level t that parts levels 0..t (ink) from the rest (paper) with the most
// spread between the two means, as the cals_threshold level below which is ink.
int32_t otsuLevel(const uint64_t (&histogram)[256]) {
    double total = 0, sum = 0;
    for (int level = 0; level < 256; ++level) {
        total += static_cast<double>(histogram[level]);
        sum += static_cast<double>(level) * static_cast<double>(histogram[level]);
    }
    double inkCount = 0, inkSum = 0, best = 0;
    int32_t threshold = CALS_DEFAULT_THRESHOLD;
    for (int level = 0; level < 255; ++level) {
        inkCount += static_cast<double>(histogram[level]);
        inkSum += static_cast<double>(level) * static_cast<double>(histogram[level]);
        const double paperCount = total - inkCount;
        if (inkCount == 0 || paperCount == 0) continue;
        const double difference = inkSum / inkCount - (sum - inkSum) / paperCount;
        const double spread = inkCount * paperCount * difference * difference;
        if (spread > best) {
            best = spread;
            threshold = level + 1;
        }
    }
    return threshold;
}

std::size_t rowBytesOf(int32_t width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}

bool fitsRows(const void* rows, std::size_t stride, int32_t width, int32_t height) {
    return rows != nullptr && width > 0 && height > 0 && stride >= rowBytesOf(width);
}

// The unit step on the upright page (x right, y down) of an angle in degrees counter-clockwise
// from the page's horizontal axis; the angles are multiples of 90.
void stepOfAngle(int32_t degrees, int32_t* x, int32_t* y) {
    switch (((degrees % 360) + 360) % 360) {
        case 0:
            *x = 1, *y = 0;
            break;
        case 90:
            *x = 0, *y = -1;
            break;
        case 180:
            *x = -1, *y = 0;
            break;
        default:
            *x = 0, *y = 1;
            break;
    }
}

// Where each stored pixel lands: stored (x, y) goes to origin + x * pel + y * line.
struct Placement {
    int32_t pelX, pelY, lineX, lineY;
    int32_t originX, originY;
};

Placement placementOf(const cals_orientation& facts, int32_t width, int32_t height) {
    Placement p{facts.pixel_step_x, facts.pixel_step_y, facts.row_step_x, facts.row_step_y, 0, 0};
    // A step that runs left or up starts from the far edge of the upright page.
    p.originX = (p.pelX < 0 ? width - 1 : 0) + (p.lineX < 0 ? height - 1 : 0);
    p.originY = (p.pelY < 0 ? width - 1 : 0) + (p.lineY < 0 ? height - 1 : 0);
    return p;
}

// The row's bytes without the bits beyond the last pixel.
void copyRow(const uint8_t* from, int32_t width, uint8_t* to, std::size_t toStride) {
    const std::size_t bytes = rowBytesOf(width);
    std::memcpy(to, from, bytes);
    if (width % 8 != 0) to[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
    std::memset(to + bytes, 0, toStride - bytes);
}

void placeBlackPixels(const uint8_t* pixels, std::size_t stride, int32_t width, int32_t height,
                      const Placement& p, uint8_t* upright, std::size_t uprightStride) {
    const std::size_t bytes = rowBytesOf(width);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        for (std::size_t byteIndex = 0; byteIndex < bytes; ++byteIndex) {
            // Pages are mostly white: whole white bytes are passed over.
            if (row[byteIndex] == 0) continue;
            for (int32_t bit = 0; bit < 8; ++bit) {
                const int32_t x = static_cast<int32_t>(byteIndex) * 8 + bit;
                if (x >= width) break;
                if (((row[byteIndex] >> (7 - bit)) & 1) == 0) continue;
                const int32_t ux = p.originX + x * p.pelX + y * p.lineX;
                const int32_t uy = p.originY + x * p.pelY + y * p.lineY;
                upright[static_cast<std::size_t>(uy) * uprightStride +
                        static_cast<std::size_t>(ux >> 3)] |=
                    static_cast<uint8_t>(0x80u >> (ux & 7));
            }
        }
    }
}

// One row of gray levels to ink, eight pixels to a byte without a branch: scans are noisy, and
// a branch per pixel costs more than the comparison.
void thresholdRow(const uint8_t* in, int32_t width, int32_t below, uint8_t* out) {
    const int32_t wholeBytes = width / 8;
    for (int32_t i = 0; i < wholeBytes; ++i) {
        const uint8_t* eight = in + static_cast<std::size_t>(i) * 8;
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit) byte = (byte << 1) | (eight[bit] < below ? 1u : 0u);
        out[i] = static_cast<uint8_t>(byte);
    }
    if (width % 8 == 0) return;
    unsigned byte = 0;
    for (int32_t x = wholeBytes * 8; x < wholeBytes * 8 + 8; ++x)
        byte = (byte << 1) | (x < width && in[x] < below ? 1u : 0u);
    out[wholeBytes] = static_cast<uint8_t>(byte);
}

}  // namespace

extern "C" {

int32_t cals_density_of(int32_t dpi) {
    return quantiseCalsDensity(dpi);
}

const char* cals_rorient_text(int32_t view_perspective) {
    // Made once from the one table; a header's own writer formats the record so.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> all;
        for (int32_t view = 0; view <= 8; ++view) {
            CalsOrientation orientation{};
            all.push_back(findCalsOrientation(view, &orientation) ? rorientValue(orientation)
                                                                  : std::string());
        }
        return all;
    }();
    if (view_perspective < 0 || view_perspective > 8) return nullptr;
    const std::string& text = texts[static_cast<std::size_t>(view_perspective)];
    return text.empty() ? nullptr : text.c_str();
}

int cals_orientation_of(int32_t view_perspective, cals_orientation* orientation) {
    return cals::reportingCall([&]() -> int {
        const ViewPerspectiveFacts* facts = findViewPerspectiveFacts(view_perspective);
        if (facts == nullptr || orientation == nullptr) return CALS_E_INVALID_ARGUMENT;
        orientation->view_perspective = view_perspective;
        orientation->rotation = facts->orientation.rotation;
        orientation->direction = facts->orientation.direction;
        orientation->tiff_orientation = facts->tiffOrientation;
        orientation->pdf_turn = facts->clockwiseTurn;
        // A pel path up or down the page puts the stored rows in the upright page's columns.
        orientation->swaps_sides = facts->hasRecord && facts->orientation.rotation % 180 != 0;
        // 6 is shown as stored: the pel path and line progression of 0.
        const CalsOrientation angles =
            facts->hasRecord ? facts->orientation : CalsOrientation{0, 270};
        stepOfAngle(angles.rotation, &orientation->pixel_step_x, &orientation->pixel_step_y);
        stepOfAngle(angles.rotation + angles.direction, &orientation->row_step_x,
                    &orientation->row_step_y);
        return CALS_OK;
    });
}

int cals_view_perspective_of_tiff(int32_t tiff_orientation, int32_t* view_perspective) {
    return cals::reportingCall([&]() -> int {
        if (view_perspective == nullptr) return CALS_E_INVALID_ARGUMENT;
        for (int32_t view = 0; view <= 8; ++view) {
            const ViewPerspectiveFacts* facts = findViewPerspectiveFacts(view);
            if (facts->hasRecord && facts->tiffOrientation == tiff_orientation) {
                *view_perspective = view;
                return CALS_OK;
            }
        }
        return CALS_E_INVALID_ARGUMENT;
    });
}

int cals_turn_upright(const uint8_t* pixels, size_t stride, int32_t width, int32_t height,
                      int32_t view_perspective, uint8_t* upright, size_t upright_stride) {
    return cals::reportingCall([&]() -> int {
        cals_orientation facts;
        if (cals_orientation_of(view_perspective, &facts) != CALS_OK || upright == nullptr ||
            !fitsRows(pixels, stride, width, height))
            return CALS_E_INVALID_ARGUMENT;
        const int32_t uprightWidth = facts.swaps_sides ? height : width;
        const int32_t uprightHeight = facts.swaps_sides ? width : height;
        if (upright_stride < rowBytesOf(uprightWidth)) return CALS_E_INVALID_ARGUMENT;
        const bool shownAsStored = view_perspective == 0 || view_perspective == 6;
        if (shownAsStored || view_perspective == 2) {
            // Upright, or upside down row by row: whole rows move.
            for (int32_t y = 0; y < height; ++y) {
                const int32_t to = shownAsStored ? y : height - 1 - y;
                copyRow(pixels + static_cast<std::size_t>(y) * stride, width,
                        upright + static_cast<std::size_t>(to) * upright_stride, upright_stride);
            }
            return CALS_OK;
        }
        std::memset(upright, 0, upright_stride * static_cast<std::size_t>(uprightHeight));
        const Placement placement = placementOf(facts, width, height);
        placeBlackPixels(pixels, stride, width, height, placement, upright, upright_stride);
        return CALS_OK;
    });
}

int cals_threshold(const uint8_t* gray, size_t gray_stride, int32_t width, int32_t height,
                   int32_t threshold, uint8_t* pixels, size_t stride) {
    return cals::reportingCall([&]() -> int {
        if (gray == nullptr || width <= 0 || height <= 0 ||
            gray_stride < static_cast<std::size_t>(width) ||
            !fitsRows(pixels, stride, width, height))
            return CALS_E_INVALID_ARGUMENT;
        if (threshold < 0 || threshold > 256) {
            return cals::failBecause(CALS_E_INVALID_ARGUMENT,
                                     "a threshold of " + std::to_string(threshold) +
                                         " is no gray level: it runs from 1 to 256");
        }
        const int32_t below = threshold == 0 ? CALS_DEFAULT_THRESHOLD : threshold;
        for (int32_t y = 0; y < height; ++y) {
            thresholdRow(gray + static_cast<std::size_t>(y) * gray_stride, width, below,
                         pixels + static_cast<std::size_t>(y) * stride);
        }
        return CALS_OK;
    });
}

int cals_threshold_level(const uint8_t* gray, size_t gray_stride, int32_t width, int32_t height,
                         int32_t* threshold) {
    return cals::reportingCall([&]() -> int {
        if (gray == nullptr || threshold == nullptr || width <= 0 || height <= 0 ||
            gray_stride < static_cast<std::size_t>(width))
            return CALS_E_INVALID_ARGUMENT;
        uint64_t histogram[256] = {};
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = gray + static_cast<std::size_t>(y) * gray_stride;
            for (int32_t x = 0; x < width; ++x) ++histogram[row[x]];
        }
        *threshold = otsuLevel(histogram);
        return CALS_OK;
    });
}

const char* cals_record_keyword(const char* keyword) {
    if (keyword == nullptr) return nullptr;
    const char* text = calsKeywordText(findCalsKeywordLeniently(keyword));
    return *text != '\0' ? text : nullptr;
}

int cals_is_document_keyword(const char* keyword) {
    const char* known = cals_record_keyword(keyword);
    if (known == nullptr) return 0;
    for (const char* raster : {"rtype", "rorient", "rpelcnt", "rdensty"}) {
        if (std::strcmp(known, raster) == 0) return 0;
    }
    return 1;
}
}

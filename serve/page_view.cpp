/*
 * Renders a region of a page at a requested size from a pyramid of gray tiles. render picks a
 * level and has cut gather its pixels through grayTile, which takes tiles from the cache or makes
 * them: level 0 from decoded ink bits, higher levels recursively from the level below. If the
 * region is not exactly a piece of that level, render resamples it with the weights from spansOf.
 * Views may share one cache, kept apart by page id, and averaged tiles are made under striped
 * locks. Failures travel up as the library's result codes; turned is a separate step on a finished
 * image.
 */
#include "serve/page_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <new>

namespace cals::serve {
namespace {

constexpr uint8_t white = 255;
// One byte per pixel. Gray tiles have this full size even at the page's edges, so a row is always
// tileSize bytes from the next.
constexpr std::size_t grayTileBytes = static_cast<std::size_t>(tileSize) * tileSize;

// Each view takes its own id, so its cache keys never meet those of another view, even one of the
// same page.
std::atomic<uint64_t> nextPageId{1};

// Each byte of bits as eight gray pixels.
struct BitExpansion {
    // The high bit is the leftmost pixel and a set bit is black: 0xA0 gives 0, 255, 0, then five
    // times 255.
    uint8_t gray[256][8];
    BitExpansion() {
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit) gray[byte][bit] = (byte >> (7 - bit)) & 1 ? 0 : white;
    }
};
const BitExpansion expansion;

// Area weights of one output line over the source pixels it covers.
struct Span {
    int64_t first = 0;  // source index of weights[0]
    std::vector<float> weights;
};

// Divides the source stretch from..to into count equal parts and weighs the pixels under each; the
// weights of a part sum to 1. For 0 to 5 in 2 parts the step is 2.5: the first part takes pixels
// 0, 1, 2 with weights 0.4, 0.4, 0.2, the second pixels 2, 3, 4 with 0.2, 0.4, 0.4.
std::vector<Span> spansOf(double from, double to, int64_t sourceEnd, int64_t count) {
    std::vector<Span> spans(static_cast<std::size_t>(count));
    const double step = (to - from) / double(count);
    for (int64_t j = 0; j < count; ++j) {
        const double b0 = from + double(j) * step, b1 = b0 + step;
        Span& span = spans[static_cast<std::size_t>(j)];
        if (step < 1) {
            // Scaled up: each pixel is the one under its centre, so black stays black.
            // (Computed as one quotient, so that a centre on a pixel's edge is not rounded off.)
            const double centre =
                (from * 2 * double(count) + double(2 * j + 1) * (to - from)) / (2 * double(count));
            // Two pixels scaled to four have centres 0.25, 0.75, 1.25 and 1.75, so the sources are
            // 0, 0, 1, 1.
            span.first =
                std::clamp<int64_t>(static_cast<int64_t>(std::floor(centre)), 0, sourceEnd - 1);
            span.weights.assign(1, 1.0f);
            continue;
        }
        // first and last are held inside the source with at least one pixel between them, so
        // rounding in b0 or b1 can neither read past the end nor leave a span empty.
        span.first = std::min<int64_t>(static_cast<int64_t>(std::floor(b0)), sourceEnd - 1);
        const int64_t last = std::max<int64_t>(
            span.first + 1, std::min<int64_t>(static_cast<int64_t>(std::ceil(b1)), sourceEnd));
        float total = 0;
        for (int64_t i = span.first; i < last; ++i) {
            const double overlap = std::min(b1, double(i + 1)) - std::max(b0, double(i));
            const float weight = static_cast<float>(std::max(overlap, 0.0));
            span.weights.push_back(weight);
            total += weight;
        }
        // With no overlap at all, the first pixel takes the whole weight; dividing by the total
        // would be a division by zero.
        if (total <= 0) {
            span.weights.assign(span.weights.size(), 0.0f);
            span.weights[0] = 1;
        } else {
            for (float& weight : span.weights) weight /= total;
        }
    }
    return spans;
}

}  // namespace

// Sizes are read through page_, since page has been moved from by then. The cache is held by
// reference and must outlive the view. Levels are added until one fits in a single tile: 2000 x
// 3000 halves to 1000 x 1500, 500 x 750 and 250 x 375, so levels_ becomes 4.
PageView::PageView(std::shared_ptr<const CodedPage> page, TileCache& cache,
                   UprightPlacement placement)
    : page_(std::move(page)),
      cache_(cache),
      placement_(placement),
      id_(nextPageId++),
      width_(placement.swapsSides ? page_->facts().height : page_->facts().width),
      height_(placement.swapsSides ? page_->facts().width : page_->facts().height),
      levels_(1) {
    while (levelWidth(levels_ - 1) > tileSize || levelHeight(levels_ - 1) > tileSize) ++levels_;
}

int PageView::make(std::shared_ptr<const CodedPage> page, TileCache& cache,
                   std::unique_ptr<PageView>& made) {
    UprightPlacement placement;
    // Checked before anything is built, so made is left as it was when the orientation is refused.
    if (!uprightPlacement(page->facts().viewPerspective, placement)) return CALS_E_BAD_FORMAT;
    made.reset(new PageView(std::move(page), cache, placement));
    return CALS_OK;
}

int PageView::storedBits(int32_t across, int32_t down, TileBytes& bits) const {
    // Level -1 marks stored ink bits, apart from the gray levels that start at 0. across and down
    // count tiles as stored, not as seen upright.
    const TileKey key{id_, -1, across, down};
    bits = cache_.find(key);
    if (bits) return CALS_OK;
    auto decoded = std::make_shared<std::vector<uint8_t>>(tileBytes);
    const int result = page_->decodeTile(across, down, decoded->data());
    // A failed decode is not cached, so the next request for the tile tries again.
    if (result != CALS_OK) return result;
    bits = decoded;
    cache_.keep(key, bits);
    return CALS_OK;
}

int PageView::fullScaleTile(int32_t across, int32_t down, std::vector<uint8_t>& gray) const {
    // Starting from white means that blank tiles and the part of a tile beyond the page need no
    // writing.
    gray.assign(grayTileBytes, white);
    const int64_t x0 = int64_t(across) * tileSize, y0 = int64_t(down) * tileSize;
    const int64_t columns = std::min<int64_t>(tileSize, width_ - x0);
    const int64_t rows = std::min<int64_t>(tileSize, height_ - y0);
    if (placement_.identity()) {
        if (page_->blankTile(across, down)) return CALS_OK;
        TileBytes bits;
        const int result = storedBits(across, down, bits);
        if (result != CALS_OK) return result;
        for (int64_t row = 0; row < rows; ++row) {
            const uint8_t* from = bits->data() + static_cast<std::size_t>(row) * tileStride;
            uint8_t* to = gray.data() + static_cast<std::size_t>(row) * tileSize;
            // Whole stored rows are expanded, in a last tile even past the page's right edge. The
            // readers of gray tiles, cut and averagedTile, stop at the level's width.
            for (std::size_t byte = 0; byte < tileStride; ++byte)
                std::memcpy(to + byte * 8, expansion.gray[from[byte]], 8);
        }
        return CALS_OK;
    }
    // A turned page: each upright pixel is looked up where it is stored.
    const PageFacts& facts = page_->facts();
    // The base is added where a stored axis is counted from its last pixel. With xFromX -1, xFromY
    // 0 and a stored width of 1000, ux = 3 gives sx = 996.
    const int64_t xBase = placement_.xFromLast ? facts.width - 1 : 0;
    const int64_t yBase = placement_.yFromLast ? facts.height - 1 : 0;
    // The stored tile last used is held, so the cache is asked only when the walk crosses into
    // another. One upright tile can straddle several: counted back from x = 999, its 512 columns
    // reach 488, in stored tiles 1 and 0. -1 forces the first fetch.
    int32_t heldAcross = -1, heldDown = -1;
    TileBytes bits;
    for (int64_t row = 0; row < rows; ++row) {
        const int64_t uy = y0 + row;
        for (int64_t column = 0; column < columns; ++column) {
            const int64_t ux = x0 + column;
            const int64_t sx = placement_.xFromX * ux + placement_.xFromY * uy + xBase;
            const int64_t sy = placement_.yFromX * ux + placement_.yFromY * uy + yBase;
            const int32_t tileAcross = static_cast<int32_t>(sx / tileSize);
            const int32_t tileDown = static_cast<int32_t>(sy / tileSize);
            if (tileAcross != heldAcross || tileDown != heldDown) {
                const int result = storedBits(tileAcross, tileDown, bits);
                if (result != CALS_OK) return result;
                heldAcross = tileAcross;
                heldDown = tileDown;
            }
            const int64_t lx = sx % tileSize, ly = sy % tileSize;
            const uint8_t byte = (*bits)[static_cast<std::size_t>(ly) * tileStride + lx / 8];
            if ((byte >> (7 - lx % 8)) & 1)
                gray[static_cast<std::size_t>(row) * tileSize + static_cast<std::size_t>(column)] =
                    0;
        }
    }
    return CALS_OK;
}

// Builds one tile from the up to four tiles below it, each of which grayTile may in turn have to
// make. The level must be 1 or more.
int PageView::averagedTile(int32_t level, int32_t across, int32_t down,
                           std::vector<uint8_t>& gray) const {
    gray.assign(grayTileBytes, white);
    const int64_t childWidth = levelWidth(level - 1), childHeight = levelHeight(level - 1);
    const int64_t columns =
        std::min<int64_t>(tileSize, levelWidth(level) - int64_t(across) * tileSize);
    const int64_t rows = std::min<int64_t>(tileSize, levelHeight(level) - int64_t(down) * tileSize);
    TileBytes children[2][2];
    for (int qy = 0; qy < 2; ++qy) {
        for (int qx = 0; qx < 2; ++qx) {
            const int64_t cx = (2 * int64_t(across) + qx) * tileSize;
            const int64_t cy = (2 * int64_t(down) + qy) * tileSize;
            // A child wholly outside the level below stays null. The limits on rows and columns
            // keep the loops from reaching it.
            if (cx >= childWidth || cy >= childHeight) continue;
            const int result =
                grayTile(level - 1, 2 * across + qx, 2 * down + qy, children[qy][qx]);
            if (result != CALS_OK) return result;
        }
    }
    for (int64_t row = 0; row < rows; ++row) {
        // Row 300 reads child row 600, which is row 88 of the lower children. childRow is even and
        // so is tileSize, so the row after it lies in the same child; the same holds for columns.
        const int64_t childRow = 2 * row;  // within the 1024 rows of the four children
        const int qy = static_cast<int>(childRow / tileSize);
        const int64_t r0 = childRow % tileSize;
        // At an odd width or height the last pixel has no second row or column below it. It is
        // averaged over the one or two pixels that exist, so the edge is not mixed with white from
        // outside the page.
        const bool secondRow = int64_t(down) * 2 * tileSize + childRow + 1 < childHeight;
        uint8_t* to = gray.data() + static_cast<std::size_t>(row) * tileSize;
        for (int64_t column = 0; column < columns; ++column) {
            const int64_t childColumn = 2 * column;
            const int qx = static_cast<int>(childColumn / tileSize);
            const int64_t c0 = childColumn % tileSize;
            const bool secondColumn = int64_t(across) * 2 * tileSize + childColumn + 1 < childWidth;
            const uint8_t* g = children[qy][qx]->data();
            const uint8_t* line0 = g + r0 * tileSize;
            const uint8_t* line1 = line0 + tileSize;
            unsigned sum = line0[c0], count = 1;
            if (secondColumn) sum += line0[c0 + 1], ++count;
            if (secondRow) sum += line1[c0], ++count;
            if (secondRow && secondColumn) sum += line1[c0 + 1], ++count;
            // Adding half the count rounds to nearest: one black and three white pixels give (765
            // + 2) / 4 = 191.
            to[column] = static_cast<uint8_t>((sum + count / 2) / count);
        }
    }
    return CALS_OK;
}

int PageView::grayTile(int32_t level, int32_t across, int32_t down, TileBytes& gray) const {
    const TileKey key{id_, level, across, down};
    if (level > 0) {
        gray = cache_.find(key);
        if (gray) return CALS_OK;
    }
    // Threads that want the same averaged tile wait for the one that makes it, rather than
    // each decoding the tiles below it. A thread holds one lock of a level at a time and takes
    // them from the top level down, so no two wait for each other.
    std::unique_lock<std::mutex> making;
    if (level > 0) {
        // Each level has its own 16 locks, so the recursion into the level below never takes a
        // lock this thread already holds. Level 1, across 2, down 3 gives 0 + 65 % 16 = 1; the
        // same place on level 2 gives 17.
        const std::size_t stripe = static_cast<std::size_t>(level - 1) * stripesPerLevel +
                                   static_cast<std::size_t>(across * 31 + down) % stripesPerLevel;
        if (stripe < making_.size()) making = std::unique_lock<std::mutex>(making_[stripe]);
        // Looked up again under the lock, because another thread may have finished the tile while
        // this one waited. For that to work the tile must be put in the cache before the lock is
        // released on return.
        gray = cache_.find(key);
        if (gray) return CALS_OK;
    }
    auto made = std::make_shared<std::vector<uint8_t>>();
    const int result =
        level == 0 ? fullScaleTile(across, down, *made) : averagedTile(level, across, down, *made);
    if (result != CALS_OK) return result;
    gray = made;
    // Full-scale gray is made again from the cached bits, a tenth of its size.
    if (level > 0) cache_.keep(key, gray);
    return CALS_OK;
}

// Needs 0 <= x0 < x1 and 0 <= y0 < y1 within the level; render clamps the far ends. On failure
// into may be partly filled.
int PageView::cut(int32_t level, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                  std::vector<uint8_t>& into) const {
    const int64_t width = x1 - x0;
    into.resize(static_cast<std::size_t>(width * (y1 - y0)));
    for (int64_t down = y0 / tileSize; down * tileSize < y1; ++down) {
        for (int64_t across = x0 / tileSize; across * tileSize < x1; ++across) {
            TileBytes gray;
            const int result =
                grayTile(level, static_cast<int32_t>(across), static_cast<int32_t>(down), gray);
            if (result != CALS_OK) return result;
            // The tile is clipped to the region: for x from 500 to 1100, tiles 0, 1 and 2 give 12,
            // 512 and 76 columns.
            const int64_t fromX = std::max(x0, across * tileSize);
            const int64_t toX = std::min(x1, (across + 1) * tileSize);
            const int64_t fromY = std::max(y0, down * tileSize);
            const int64_t toY = std::min(y1, (down + 1) * tileSize);
            for (int64_t y = fromY; y < toY; ++y) {
                const uint8_t* from =
                    gray->data() + (y - down * tileSize) * tileSize + (fromX - across * tileSize);
                std::memcpy(into.data() + (y - y0) * width + (fromX - x0), from,
                            static_cast<std::size_t>(toX - fromX));
            }
        }
    }
    return CALS_OK;
}

// An end that is not a multiple of the scale still counts when it is the page's own edge. On level
// 2 of a page 1003 wide, x = 512 and w = 491 end at level column 251, so the output must be 251 -
// 128 = 123 wide.
bool PageView::onLevel(const ImagePlan& plan, int32_t level) const {
    const int64_t scale = int64_t(1) << level;
    const bool alignedX =
        plan.x % scale == 0 && ((plan.x + plan.w) % scale == 0 || plan.x + plan.w == width_);
    const bool alignedY =
        plan.y % scale == 0 && ((plan.y + plan.h) % scale == 0 || plan.y + plan.h == height_);
    const int64_t x1 = std::min(levelWidth(level), (plan.x + plan.w + scale - 1) / scale);
    const int64_t y1 = std::min(levelHeight(level), (plan.y + plan.h + scale - 1) / scale);
    return alignedX && alignedY && x1 - plan.x / scale == plan.outWidth &&
           y1 - plan.y / scale == plan.outHeight;
}

int PageView::render(const ImagePlan& plan, GrayImage& out) const {
    // The smaller reduction of the two axes decides, so that neither has to be scaled up from a
    // level too coarse for it. Both output sizes must be above zero.
    const double factor =
        std::min(double(plan.w) / double(plan.outWidth), double(plan.h) / double(plan.outHeight));
    // The 0.02 absorbs output sizes that were rounded up: 1003 pixels to 251 is a factor of 3.996,
    // just under 4, and still selects level 2.
    int32_t level = factor >= 1 ? static_cast<int32_t>(std::floor(std::log2(factor) + 0.02)) : 0;
    level = std::clamp(level, 0, levels_ - 1);
    if (!onLevel(plan, level)) {
        // A scale between levels is averaged from a level or two further down, where each of
        // its pixels is a smaller block, as far as the work stays bounded.
        const int64_t area = plan.outWidth * plan.outHeight;
        // Each level down means four times the source pixels. Up to 1,048,576 output pixels go two
        // levels down, up to 4,194,304 one, larger ones none. A factor of 3 starts at level 1, so
        // a small output is averaged from level 0.
        level = std::max(0, level - (area <= (1 << 20) ? 2 : area <= (1 << 22) ? 1 : 0));
    }
    const int64_t scale = int64_t(1) << level;
    const int64_t levelW = levelWidth(level), levelH = levelHeight(level);
    out.width = plan.outWidth;
    out.height = plan.outHeight;
    out.biLevel = level == 0;
    // Running out of memory here, or in the tile making below, becomes a result code instead of an
    // exception.
    try {
        const int64_t x0 = plan.x / scale, y0 = plan.y / scale;
        const int64_t x1 = std::min(levelW, (plan.x + plan.w + scale - 1) / scale);
        const int64_t y1 = std::min(levelH, (plan.y + plan.h + scale - 1) / scale);
        // A cut that is exactly a piece of the level: copied as it is.
        if (onLevel(plan, level)) return cut(level, x0, y0, x1, y1, out.pixels);

        // The region's edges in level pixels, fractions kept: x = 10 at scale 4 is 2.5, while the
        // cut starts at column 2, so the spans begin at 0.5.
        const double fromX = double(plan.x) / double(scale),
                     toX = double(plan.x + plan.w) / double(scale);
        const double fromY = double(plan.y) / double(scale),
                     toY = double(plan.y + plan.h) / double(scale);
        std::vector<uint8_t> source;
        int result = cut(level, x0, y0, x1, y1, source);
        if (result != CALS_OK) return result;
        // Resampled pixels are marked gray even when the source was level 0, so encodeImage writes
        // them as an 8-bit PNG at default quality.
        out.biLevel = false;
        const int64_t sourceWidth = x1 - x0;
        const std::vector<Span> columns =
            spansOf(fromX - double(x0), toX - double(x0), sourceWidth, plan.outWidth);
        const std::vector<Span> rows =
            spansOf(fromY - double(y0), toY - double(y0), y1 - y0, plan.outHeight);
        out.pixels.assign(static_cast<std::size_t>(plan.outWidth * plan.outHeight), white);
        // Source rows scaled across, kept while output rows still need them.
        std::deque<std::vector<float>> across;
        // The source row that the front of across holds; it must move with every pop.
        int64_t firstHeld = 0;
        std::vector<float> line(static_cast<std::size_t>(plan.outWidth));
        for (int64_t i = 0; i < plan.outHeight; ++i) {
            const Span& vertical = rows[static_cast<std::size_t>(i)];
            // Spans never step backwards, so rows before this one's start are finished with. If
            // output rows cover source rows 0 to 2 and then 2 to 4, rows 0 and 1 are dropped, row
            // 2 is reused, and 3 and 4 are scaled.
            while (firstHeld < vertical.first && !across.empty()) {
                across.pop_front();
                ++firstHeld;
            }
            if (across.empty()) firstHeld = vertical.first;
            const int64_t need = vertical.first + int64_t(vertical.weights.size());
            while (firstHeld + int64_t(across.size()) < need) {
                const uint8_t* src =
                    source.data() + (firstHeld + int64_t(across.size())) * sourceWidth;
                std::vector<float> scaled(static_cast<std::size_t>(plan.outWidth));
                for (int64_t j = 0; j < plan.outWidth; ++j) {
                    const Span& span = columns[static_cast<std::size_t>(j)];
                    float sum = 0;
                    for (std::size_t k = 0; k < span.weights.size(); ++k)
                        sum += span.weights[k] * float(src[span.first + int64_t(k)]);
                    scaled[static_cast<std::size_t>(j)] = sum;
                }
                across.push_back(std::move(scaled));
            }
            std::fill(line.begin(), line.end(), 0.0f);
            for (std::size_t k = 0; k < vertical.weights.size(); ++k) {
                const std::vector<float>& from =
                    across[static_cast<std::size_t>(vertical.first + int64_t(k) - firstHeld)];
                for (std::size_t j = 0; j < line.size(); ++j)
                    line[j] += vertical.weights[k] * from[j];
            }
            uint8_t* to = out.pixels.data() + i * plan.outWidth;
            // Float sums can end slightly outside 0 to 255, so they are rounded and clamped before
            // narrowing, which would otherwise wrap.
            for (std::size_t j = 0; j < line.size(); ++j)
                to[j] = static_cast<uint8_t>(std::clamp(std::lround(line[j]), 0l, 255l));
        }
        return CALS_OK;
    } catch (const std::bad_alloc&) {
        return CALS_E_NO_MEMORY;
    }
}

// Walks the output and looks up where each pixel comes from, so every output pixel is written
// once.
GrayImage turned(const GrayImage& image, int32_t rotation, bool mirror) {
    if (rotation == 0 && !mirror) return image;
    const int64_t w = image.width, h = image.height;
    const bool quarter = rotation == 90 || rotation == 270;
    GrayImage out;
    out.width = quarter ? h : w;
    out.height = quarter ? w : h;
    out.biLevel = image.biLevel;
    out.pixels.resize(image.pixels.size());
    for (int64_t y = 0; y < out.height; ++y) {
        for (int64_t x = 0; x < out.width; ++x) {
            int64_t sx = x, sy = y;  // in the mirrored source
            // For a source 3 wide and 2 high, output (0, 0) reads source (0, 1): the bottom left
            // corner moves to the top left.
            if (rotation == 90) {
                sx = y;
                sy = h - 1 - x;
            } else if (rotation == 180) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else if (rotation == 270) {
                sx = w - 1 - y;
                sy = x;
            }
            // The lookup runs backwards from the output, so mirroring the source column last
            // amounts to mirroring before the turn.
            if (mirror) sx = w - 1 - sx;
            out.pixels[static_cast<std::size_t>(y * out.width + x)] =
                image.pixels[static_cast<std::size_t>(sy * w + sx)];
        }
    }
    return out;
}

}  // namespace cals::serve

// A page as the viewer sees it: upright, at every scale 1 / 2^level, cut into tiles of 512.
// Level 0 comes from the stored tiles it covers (decoded on demand, kept in the cache as bits);
// each higher level averages 2 x 2 pixels of the level below (area averaging, so that thin lines
// stay as light gray instead of vanishing), from that level's cached tiles. Gray is 0 black to
// 255 white.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "serve/coded_page.h"
#include "serve/iiif_request.h"
#include "serve/tile_cache.h"
#include "serve/upright_placement.h"

namespace cals::serve {

// A gray image, rows `width` bytes apart.
struct GrayImage {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // True when every pixel is black or white, as a full-scale cut is.
    bool biLevel = false;
};

class PageView {
  public:
    // False (with the library's result) when the page's orientation cannot be turned.
    static int make(std::shared_ptr<const CodedPage> page, TileCache& cache,
                    std::unique_ptr<PageView>& made);

    int64_t width() const { return width_; }  // upright
    int64_t height() const { return height_; }
    int32_t levels() const { return levels_; }  // the top level fits in one tile
    const CodedPage& page() const { return *page_; }

    // The region of plan, scaled to its output size (not yet turned); the library's result.
    int render(const ImagePlan& plan, GrayImage& out) const;

  private:
    PageView(std::shared_ptr<const CodedPage> page, TileCache& cache, UprightPlacement placement);

    int64_t levelWidth(int32_t level) const { return (width_ + (1ll << level) - 1) >> level; }
    int64_t levelHeight(int32_t level) const { return (height_ + (1ll << level) - 1) >> level; }
    int storedBits(int32_t across, int32_t down, TileBytes& bits) const;
    int grayTile(int32_t level, int32_t across, int32_t down, TileBytes& gray) const;
    int fullScaleTile(int32_t across, int32_t down, std::vector<uint8_t>& gray) const;
    int averagedTile(int32_t level, int32_t across, int32_t down, std::vector<uint8_t>& gray) const;
    // True when the plan's output is exactly a piece of the level.
    bool onLevel(const ImagePlan& plan, int32_t level) const;
    // Copies level pixels [x0, x1) x [y0, y1) into rows of x1 - x0 bytes.
    int cut(int32_t level, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
            std::vector<uint8_t>& into) const;

    static constexpr std::size_t stripesPerLevel = 16;

    std::shared_ptr<const CodedPage> page_;
    TileCache& cache_;
    // Locks on averaged tiles being made, striped by level and place.
    mutable std::array<std::mutex, 32 * stripesPerLevel> making_;
    UprightPlacement placement_;
    uint64_t id_;
    int64_t width_, height_;
    int32_t levels_;
};

// Mirrors (left to right) and then turns the image clockwise by 0, 90, 180 or 270 degrees.
GrayImage turned(const GrayImage& image, int32_t rotation, bool mirror);

}  // namespace cals::serve

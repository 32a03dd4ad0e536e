// One page as the server holds it: its size, resolution, orientation and records, and its pixels
// as Group 4 tiles of 512 x 512 that can each be decoded alone. A Type 2 file or a tile file is
// located, not decoded: its tiles are read from the file when asked for. Any other page (a Type 1
// stream, a TIFF or PDF page) is decoded once and its rows kept as tiles coded again in memory,
// a small fraction of the decoded page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calsfilter/calsfilter.h"

namespace cals::serve {

constexpr int32_t tileSize = CALS_TILE_SIZE;
constexpr std::size_t tileStride = tileSize / 8;
constexpr std::size_t tileBytes = tileStride * tileSize;

struct PageFacts {
    int32_t width = 0, height = 0;  // as stored
    int32_t xDpi = 0, yDpi = 0;
    int32_t viewPerspective = 0;
    int32_t format = 0;  // a cals_format, or 0 for a page read through the exports (TIFF, PDF)
    std::vector<std::pair<std::string, std::string>> records;
};

class CodedPage {
  public:
    ~CodedPage();
    CodedPage(const CodedPage&) = delete;
    CodedPage& operator=(const CodedPage&) = delete;

    // Opens page `page` (from 0) of the file; the library's result on failure.
    static int open(const std::string& path, int32_t page, uint64_t maxPixels,
                    std::unique_ptr<CodedPage>& opened);

    const PageFacts& facts() const { return facts_; }
    int32_t tilesAcross() const { return tilesAcross_; }
    int32_t tilesDown() const { return tilesDown_; }
    // True for a tile that holds no black pixel, known without decoding.
    bool blankTile(int32_t across, int32_t down) const;
    // Decodes one stored tile into 512 rows of 64 bytes (1 = black).
    int decodeTile(int32_t across, int32_t down, uint8_t* pixels) const;

  private:
    CodedPage() = default;
    int locateTiles(const std::string& path, const cals_layout& layout);
    int codeTiles(const uint8_t* pixels, std::size_t stride);

    struct Tile {
        uint64_t offset = 0;  // in the file, or in held_
        uint32_t length = 0;
        bool uncompressed = false;
    };
    // One row of tiles coded in memory.
    struct CodedBand {
        std::vector<uint8_t> code;
        std::vector<Tile> tiles;  // offsets within code
        int result = 0;
    };
    int codeBand(const uint8_t* pixels, std::size_t stride, int32_t down, CodedBand& band) const;

    PageFacts facts_;
    int32_t tilesAcross_ = 0, tilesDown_ = 0;
    std::vector<Tile> tiles_;
    int file_ = -1;              // the file the tiles are read from, or -1 when held_ has them
    std::vector<uint8_t> held_;  // tiles coded in memory
};

}  // namespace cals::serve

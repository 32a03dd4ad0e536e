// The pixels of an open CALS or Group 4 tile file as the file stores them, decoded piece by
// piece: a tile of 512 x 512 pixels at a time, or for CALS Type 1 the whole page at once.
#pragma once

#include <cpl_vsi.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calsfilter/calsfilter.h"

namespace cals_gdal {

// Decoded tiles that are kept, so that a window crossing tiles in any order decodes each tile
// once: at least 64 (2 MiB of pixels), and two rows or columns of tiles across the page, so
// that reading the page in full-width bands of a few rows decodes each tile once too.
constexpr std::size_t fewestKeptTiles = 64;

// The largest page decoded whole, as the library's own default limit.
constexpr uint64_t maxPagePixels = CALS_DEFAULT_MAX_PIXELS;

// Decoded pixels of one piece: rows of `stride` bytes, 1 = black, most significant bit first.
struct DecodedPiece {
    int32_t index = -1;
    std::size_t stride = 0;
    std::vector<uint8_t> pixels;
    uint64_t lastUse = 0;
};

class StoredPage {
  public:
    // Takes over `file` (closed on destruction) and `layout` (released); `name` is for messages.
    StoredPage(VSILFILE* file, const cals_layout& layout, std::string name);
    ~StoredPage();
    StoredPage(const StoredPage&) = delete;
    StoredPage& operator=(const StoredPage&) = delete;

    const cals_layout& layout() const { return layout_; }
    int32_t width() const { return layout_.info.width; }
    int32_t height() const { return layout_.info.height; }
    // The stored area that one piece covers: 512 x 512 pixels, or the whole page.
    int32_t pieceWidth() const { return tiled() ? CALS_TILE_SIZE : width(); }
    int32_t pieceHeight() const { return tiled() ? CALS_TILE_SIZE : height(); }
    int32_t piecesAcross() const { return tiled() ? layout_.tiles_across : 1; }
    bool tiled() const { return layout_.tiled != 0; }

    // The decoded piece that holds stored pixel (x, y), which must lie on the page; null after
    // reporting a GDAL error when the piece cannot be read or decoded.
    const DecodedPiece* pieceAt(int32_t x, int32_t y);

  private:
    const DecodedPiece* decodedPiece(int32_t index);
    DecodedPiece* slotForPiece(int32_t index);
    bool readPiece(const cals_piece& piece, std::vector<uint8_t>* bytes);
    bool decodeTile(int32_t index, DecodedPiece* slot);
    bool decodePage(DecodedPiece* slot);

    VSILFILE* file_;
    cals_layout layout_;
    std::string name_;
    std::vector<DecodedPiece> kept_;
    uint64_t uses_ = 0;
    int pageFailure_ = CALS_OK;  // a Type 1 page that failed once is not decoded again
};

}  // namespace cals_gdal

// A codec that codes nothing: its saves write Group 4 code given to it, so that the format
// savers put a header around data that was copied from another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "api/codec.h"

namespace cals {

struct GivenPiece {
    const uint8_t* data;
    std::size_t length;
    bool uncompressed;  // a tile as 512 rows of 64 bytes
};

class CopyingCodec final : public Codec {
  public:
    explicit CopyingCodec(std::vector<GivenPiece> pieces) : pieces_(std::move(pieces)) {}
    int32_t loadStream(int32_t file, const StreamDescriptor& descriptor, Bitmap& bitmap) override;
    int32_t loadTiles(int32_t file, const StreamDescriptor& descriptor, const TileLayout& layout,
                      const uint8_t* tileFlags, Bitmap& bitmap) override;
    int32_t saveStream(int32_t file, const Bitmap& bitmap) override;
    int32_t saveTiles(int32_t file, const Bitmap& bitmap, TileLayout& layout, uint8_t* tileFlags,
                      int32_t tileGap) override;

  private:
    std::vector<GivenPiece> pieces_;
};

}  // namespace cals

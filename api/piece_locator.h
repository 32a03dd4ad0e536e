// A codec that decodes nothing: it notes where the format modules found the coded data, so that
// a file's pieces can be handed out as they lie in it.
#pragma once

#include <cstdint>
#include <vector>

#include "api/codec.h"

namespace cals {

struct CodedPiece {
    int64_t offset;  // from the start of the file
    uint32_t length;
    bool uncompressed;
};

class PieceLocator final : public Codec {
  public:
    int32_t loadStream(int32_t file, const StreamDescriptor& descriptor, Bitmap& bitmap) override;
    int32_t loadTiles(int32_t file, const StreamDescriptor& descriptor, const TileLayout& layout,
                      const uint8_t* tileFlags, Bitmap& bitmap) override;
    int32_t saveStream(int32_t file, const Bitmap& bitmap) override;
    int32_t saveTiles(int32_t file, const Bitmap& bitmap, TileLayout& layout, uint8_t* tileFlags,
                      int32_t tileGap) override;

    bool tiled() const { return tiled_; }
    // For one stream: where it begins; it runs to the end of the file.
    int64_t streamOffset() const { return streamOffset_; }
    const std::vector<CodedPiece>& tiles() const { return tiles_; }

  private:
    bool tiled_ = false;
    int64_t streamOffset_ = 0;
    std::vector<CodedPiece> tiles_;
};

}  // namespace cals

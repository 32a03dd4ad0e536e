// The library's coders for its saves: one codes the bitmap's pixels here, the other writes
// Group 4 code that a caller gives, so that the format savers put a header around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/coded_piece.h"
#include "host/save_coder.h"

namespace cals {

// Codes the pixels with the library's codec, on up to `threads` threads.
class EncodingCoder final : public SaveCoder {
  public:
    explicit EncodingCoder(unsigned threads) : threads_(threads) {}
    int32_t saveStream(ByteStream& out, Bitmap* bitmap) override;
    int32_t saveTiles(ByteStream& out, Bitmap* bitmap, TileLayout* layout, uint8_t* tileFlags,
                      int32_t tileGap) override;

  private:
    unsigned threads_;
};

// Writes the given pieces; reads no pixels.
class CopyingCoder final : public SaveCoder {
  public:
    explicit CopyingCoder(std::vector<CodedBytes> pieces) : pieces_(std::move(pieces)) {}
    int32_t saveStream(ByteStream& out, Bitmap* bitmap) override;
    int32_t saveTiles(ByteStream& out, Bitmap* bitmap, TileLayout* layout, uint8_t* tileFlags,
                      int32_t tileGap) override;

  private:
    std::vector<CodedBytes> pieces_;
};

}  // namespace cals

// The Group 4 work that the format modules ask of the codec service, on plain references, so
// that one call's stream can be decoded, coded or merely located. Results as the codec
// service's: 1 or one of its failure codes.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace cals {

class Codec {
  public:
    virtual ~Codec() = default;
    virtual int32_t loadStream(int32_t file, const StreamDescriptor& descriptor,
                               Bitmap& bitmap) = 0;
    virtual int32_t loadTiles(int32_t file, const StreamDescriptor& descriptor,
                              const TileLayout& layout, const uint8_t* tileFlags,
                              Bitmap& bitmap) = 0;
    virtual int32_t saveStream(int32_t file, const Bitmap& bitmap) = 0;
    virtual int32_t saveTiles(int32_t file, const Bitmap& bitmap, TileLayout& layout,
                              uint8_t* tileFlags, int32_t tileGap) = 0;
};

// Decodes and codes for real, with a pixel limit and a number of threads.
class DecodingCodec final : public Codec {
  public:
    DecodingCodec(uint64_t pixelLimit, unsigned threads)
        : pixelLimit_(pixelLimit), threads_(threads) {}
    int32_t loadStream(int32_t file, const StreamDescriptor& descriptor, Bitmap& bitmap) override;
    int32_t loadTiles(int32_t file, const StreamDescriptor& descriptor, const TileLayout& layout,
                      const uint8_t* tileFlags, Bitmap& bitmap) override;
    int32_t saveStream(int32_t file, const Bitmap& bitmap) override;
    int32_t saveTiles(int32_t file, const Bitmap& bitmap, TileLayout& layout, uint8_t* tileFlags,
                      int32_t tileGap) override;

  private:
    uint64_t pixelLimit_;
    unsigned threads_;
};

}  // namespace cals

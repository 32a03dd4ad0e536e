/*
 * Records where coded data lies and reports success without touching the bitmap. A load call fills
 * either the stream offset or the tile list, and tiled() tells the caller which one to read; the
 * save calls are refused.
 */
#include "api/piece_locator.h"

#include "platform/codec_results.h"

namespace cals {

int32_t PieceLocator::loadStream(int32_t, const StreamDescriptor& descriptor, Bitmap&) {
    tiled_ = false;
    streamOffset_ = descriptor.dataOffset;
    return codecSuccess;
}

int32_t PieceLocator::loadTiles(int32_t, const StreamDescriptor& descriptor,
                                const TileLayout& layout, const uint8_t* tileFlags, Bitmap&) {
    if (layout.tileCount < 0 ||
        (layout.tileCount > 0 && (!layout.tileOffsets || !layout.tileLengths)))
        return codecBadArguments;
    tiled_ = true;
    tiles_.clear();
    tiles_.reserve(static_cast<std::size_t>(layout.tileCount));
    for (int32_t i = 0; i < layout.tileCount; ++i) {
        // Tile offsets count from the descriptor's data offset, so 512 and 100 give 612; the sum
        // is made in 64 bits.
        tiles_.push_back({static_cast<int64_t>(descriptor.dataOffset) + layout.tileOffsets[i],
                          layout.tileLengths[i], tileFlags != nullptr && tileFlags[i] != 0});
    }
    return codecSuccess;
}

int32_t PieceLocator::saveStream(int32_t, const Bitmap&) {
    return codecBadArguments;
}

int32_t PieceLocator::saveTiles(int32_t, const Bitmap&, TileLayout&, uint8_t*, int32_t) {
    return codecBadArguments;
}

}  // namespace cals

// Loading an image from 512 x 512 tiles: the coded tiles are read in tile order through the
// shared file handle, then decoded on several threads into their places in the bitmap.
#include <memory>
#include <new>
#include <vector>

#include "codec/g4codec.h"
#include "platform/bitmap.h"
#include "platform/codec_operations.h"
#include "platform/codec_results.h"
#include "platform/coded_input.h"
#include "platform/parallel_tiles.h"
#include "platform/service_limits.h"
#include "platform/tile_pixels.h"

namespace {

// Filled by the reading pass and only read by the decoding threads. A tile of length 0 keeps
// `bytes` empty even when it is flagged as stored.
struct TileData {
    std::vector<uint8_t> bytes;  // empty: a tile without data, left white
    bool stored = false;         // uncompressed rows instead of Group 4 code
};

// The count must match exactly because it sizes the tile list and bounds the index into the
// offset, length and flag arrays. An image of 1000 x 600 pixels needs 2 columns and 2 rows, so 4
// tiles; the product is taken in 64 bits.
int32_t checkLayout(const TileLayout& layout, int32_t width, int32_t height) {
    if (layout.tileWidth != tileSize || layout.tileHeight != tileSize) return codecBadArguments;
    if (layout.tileOffsets == nullptr || layout.tileLengths == nullptr) return codecBadArguments;
    int64_t tiles = static_cast<int64_t>(tileColumns(width)) * tileRows(height);
    return layout.tileCount == tiles ? codecSuccess : codecBadArguments;
}

int32_t readTile(int32_t file, int64_t offset, uint32_t length, bool stored, TileData& tile) {
    tile.stored = stored;
    if (length == 0) return codecSuccess;
    // A stored tile has a fixed size of 32768 bytes: a shorter length fails before reading, and of
    // a longer one only the first 32768 bytes are read.
    if (stored && length < tileBytes) return codecDataEndedEarly;
    uint32_t wanted = stored ? static_cast<uint32_t>(tileBytes) : length;
    return readCodedBytes(file, offset, wanted, tile.bytes);
}

int32_t readTiles(int32_t file, const StreamDescriptor& descriptor, const TileLayout& layout,
                  const uint8_t* tileFlags, std::vector<TileData>& tiles) {
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Tile offsets count from `dataOffset`, and the sum is taken in 64 bits so that it cannot
        // wrap.
        int64_t offset = static_cast<int64_t>(descriptor.dataOffset) + layout.tileOffsets[i];
        bool stored = tileFlags != nullptr && tileFlags[i] != 0;
        int32_t result = readTile(file, offset, layout.tileLengths[i], stored, tiles[i]);
        if (result != codecSuccess) return result;
    }
    return codecSuccess;
}

// Runs on several threads at once, so each call has a pixel buffer of its own and reports lack of
// memory as a result, since work for `runOnThreads` must not throw.
int32_t decodeTile(const TileData& tile, int32_t column, int32_t row, Bitmap& bitmap) {
    if (tile.bytes.empty()) return codecSuccess;
    if (tile.stored) {
        placeTileInBitmap(tile.bytes.data(), column, row, bitmap);
        return codecSuccess;
    }
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[tileBytes]);
    if (!pixels) return codecNoMemory;
    g4::Status status = g4::decode(tile.bytes.data(), tile.bytes.size(), tileSize, tileSize,
                                   pixels.get(), static_cast<std::size_t>(tileRowBytes));
    if (status != g4::statusOk) return status;
    placeTileInBitmap(pixels.get(), column, row, bitmap);
    return codecSuccess;
}

// Decodes every tile; the result is that of the first tile in tile order that failed, so it
// does not depend on the number of threads.
int32_t decodeTiles(const std::vector<TileData>& tiles, Bitmap& bitmap, unsigned threads) {
    int32_t across = tileColumns(bitmap.width);
    std::vector<int32_t> results(tiles.size(), codecSuccess);
    runOnThreads(tiles.size(), threads, [&](std::size_t i) {
        // With 3 tiles across, tile 5 lands in column 2, row 1.
        int32_t column = static_cast<int32_t>(i % static_cast<std::size_t>(across));
        int32_t row = static_cast<int32_t>(i / static_cast<std::size_t>(across));
        // Each tile has its own slot, so the threads need no lock.
        results[i] = decodeTile(tiles[i], column, row, bitmap);
    });
    for (int32_t result : results) {
        if (result != codecSuccess) return result;
    }
    return codecSuccess;
}

}  // namespace

// Each step rests on the one before: the size is checked before the tile count is worked out from
// it, and the layout before the list is sized from `tileCount`. All coded bytes are read before
// the bitmap is allocated, so a read failure costs no bitmap.
int32_t loadTiledImage(int32_t file, const StreamDescriptor& descriptor, const TileLayout& layout,
                       const uint8_t* tileFlags, Bitmap& bitmap, uint64_t pixelLimit,
                       unsigned threads) {
    int32_t result = checkImageSize(descriptor.width, descriptor.height, pixelLimit);
    if (result != codecSuccess) return result;
    result = checkLayout(layout, descriptor.width, descriptor.height);
    if (result != codecSuccess) return result;
    std::vector<TileData> tiles(static_cast<std::size_t>(layout.tileCount));
    result = readTiles(file, descriptor, layout, tileFlags, tiles);
    if (result != codecSuccess) return result;
    result = bitmapAllocate(&bitmap, descriptor.width, descriptor.height);
    if (result != codecSuccess) return result;
    result = decodeTiles(tiles, bitmap, threads);
    if (result != codecSuccess) return result;
    describeLoadedBitmap(descriptor, bitmap);
    return codecSuccess;
}

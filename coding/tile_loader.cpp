// Loading an image from 512 x 512 tiles: the coded tiles are read in tile order through the
// shared file handle, then decoded on several threads into their places in the bitmap.
#include <memory>
#include <new>
#include <vector>

#include "codec/g4codec.h"
#include "coding/bitmap.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"
#include "coding/coded_input.h"
#include "coding/parallel_tiles.h"
#include "coding/service_limits.h"
#include "coding/tile_pixels.h"

namespace {

// Tiles whose data lie at most this far apart are read together, the bytes between them
// included: one read in place of one per tile, also over the tile headers of a CALS body.
constexpr int64_t largestGapReadThrough = 512;

struct TileData {
    const uint8_t* bytes = nullptr;  // within one of the stretches read
    std::size_t size = 0;            // 0: a tile without data, left white
    bool stored = false;             // uncompressed rows instead of Group 4 code
};

// Bytes of the file read in one go, from `start`, and the tiles that lie in them.
struct Stretch {
    int64_t start = 0;
    int64_t end = 0;
    std::vector<std::size_t> tiles;
    std::vector<int64_t> tileStarts;
    std::vector<uint8_t> bytes;
};

int32_t checkLayout(const TileLayout& layout, int32_t width, int32_t height) {
    if (layout.tileWidth != tileSize || layout.tileHeight != tileSize) return codecBadArguments;
    if (layout.tileOffsets == nullptr || layout.tileLengths == nullptr) return codecBadArguments;
    int64_t tiles = countTiles(width, height);
    return layout.tileCount == tiles ? codecSuccess : codecBadArguments;
}

// Reads the stretch and points its tiles into it.
int32_t readStretch(cals::ByteStream& file, Stretch& stretch, std::vector<TileData>& tiles) {
    if (stretch.tiles.empty()) return codecSuccess;
    uint32_t length = static_cast<uint32_t>(stretch.end - stretch.start);
    int32_t result = readCodedBytes(file, stretch.start, length, stretch.bytes);
    if (result != codecSuccess) return result;
    for (std::size_t k = 0; k < stretch.tiles.size(); ++k) {
        TileData& tile = tiles[stretch.tiles[k]];
        tile.bytes = stretch.bytes.data() + (stretch.tileStarts[k] - stretch.start);
    }
    return codecSuccess;
}

// Whether a tile's data can join the stretch: it begins at or shortly behind its end, and the
// stretch stays within what one read can ask for.
bool extends(const Stretch& stretch, int64_t start, int64_t end) {
    if (stretch.tiles.empty()) return false;
    return start >= stretch.end && start - stretch.end <= largestGapReadThrough &&
           end - stretch.start <= INT32_MAX;
}

// Reads the tiles' data in tile order, neighbours together. The first failing tile in tile
// order decides the result.
int32_t readTiles(cals::ByteStream& file, const StreamDescriptor& descriptor,
                  const TileLayout& layout, const uint8_t* tileFlags, std::vector<TileData>& tiles,
                  std::vector<Stretch>& stretches) {
    stretches.emplace_back();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        TileData& tile = tiles[i];
        uint32_t length = layout.tileLengths[i];
        tile.stored = tileFlags != nullptr && tileFlags[i] != 0;
        if (length == 0) continue;
        if (tile.stored && length < tileBytes) {
            int32_t result = readStretch(file, stretches.back(), tiles);
            return result != codecSuccess ? result : codecDataEndedEarly;
        }
        tile.size = tile.stored ? tileBytes : length;
        int64_t start = static_cast<int64_t>(descriptor.dataOffset) + layout.tileOffsets[i];
        int64_t end = start + static_cast<int64_t>(tile.size);
        if (!extends(stretches.back(), start, end)) {
            int32_t result = readStretch(file, stretches.back(), tiles);
            if (result != codecSuccess) return result;
            stretches.emplace_back();
            stretches.back().start = start;
        }
        Stretch& stretch = stretches.back();
        stretch.end = end;
        stretch.tiles.push_back(i);
        stretch.tileStarts.push_back(start);
    }
    return readStretch(file, stretches.back(), tiles);
}

// Decodes one tile into its place; a tile without data makes its place white. Every byte of
// the place is written, so the bitmap need not be cleared first.
int32_t decodeTile(const TileData& tile, int32_t column, int32_t row, Bitmap& bitmap) {
    if (tile.size == 0) {
        clearTileInBitmap(column, row, bitmap);
        return codecSuccess;
    }
    if (tile.stored) {
        placeTileInBitmap(tile.bytes, column, row, bitmap);
        return codecSuccess;
    }
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[tileBytes]);
    if (!pixels) return codecNoMemory;
    g4::Status status = g4::decode(tile.bytes, tile.size, tileSize, tileSize, pixels.get(),
                                   static_cast<std::size_t>(tileRowBytes));
    if (status != g4::statusOk) return status;
    placeTileInBitmap(pixels.get(), column, row, bitmap);
    return codecSuccess;
}

// Decodes every tile; the result is that of the first tile in tile order that failed, so it
// does not depend on the number of threads.
int32_t decodeTiles(const std::vector<TileData>& tiles, Bitmap& bitmap, unsigned threads) {
    std::size_t across = static_cast<std::size_t>(countTilesAcross(bitmap.width));
    std::size_t down = static_cast<std::size_t>(countTilesDown(bitmap.height));
    std::vector<int32_t> results(tiles.size(), codecSuccess);
    // Threads take the tiles a column at a time, so that tiles that share rows of the bitmap,
    // and with them cache lines, are seldom placed at the same time.
    runOnThreads(tiles.size(), threads, [&](std::size_t item) {
        std::size_t column = item / down;
        std::size_t row = item % down;
        std::size_t i = row * across + column;
        results[i] =
            decodeTile(tiles[i], static_cast<int32_t>(column), static_cast<int32_t>(row), bitmap);
    });
    for (int32_t result : results) {
        if (result != codecSuccess) return result;
    }
    return codecSuccess;
}

}  // namespace

int32_t loadTiledImage(cals::ByteStream& file, const StreamDescriptor& descriptor,
                       const TileLayout& layout, const uint8_t* tileFlags, Bitmap& bitmap,
                       uint64_t pixelLimit, unsigned threads) {
    int32_t result = checkImageSize(descriptor.width, descriptor.height, pixelLimit);
    if (result != codecSuccess) return result;
    result = checkLayout(layout, descriptor.width, descriptor.height);
    if (result != codecSuccess) return result;
    std::vector<TileData> tiles(static_cast<std::size_t>(layout.tileCount));
    std::vector<Stretch> stretches;
    result = readTiles(file, descriptor, layout, tileFlags, tiles, stretches);
    if (result != codecSuccess) return result;
    // The tiles write every byte of the rows, white where there is no data, and do so on all
    // threads: clearing the rows first would be work for one thread alone.
    result = bitmapAllocateUncleared(&bitmap, descriptor.width, descriptor.height);
    if (result != codecSuccess) return result;
    result = decodeTiles(tiles, bitmap, threads);
    if (result != codecSuccess) return result;
    describeLoadedBitmap(descriptor, bitmap);
    return codecSuccess;
}

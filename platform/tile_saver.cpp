// Saving an image as 512 x 512 tiles: the tiles are coded on several threads, then written
// in tile order through the shared file handle.
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "codec/g4codec.h"
#include "host/file_service.h"
#include "platform/codec_operations.h"
#include "platform/codec_results.h"
#include "platform/parallel_tiles.h"
#include "platform/tile_pixels.h"

namespace {

// A tile whose Group 4 code would be longer than this is stored uncompressed when the caller
// can record that, so that no tile needs more than a 16-bit length.
constexpr std::size_t longestCodedTile = 32768;

struct CodedTile {
    std::vector<uint8_t> bytes;
    bool stored = false;
    int32_t result = codecSuccess;
};

void codeTile(const Bitmap& bitmap, int32_t column, int32_t row, bool mayStore, CodedTile& tile) {
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[tileBytes]);
    if (!pixels) {
        tile.result = codecNoMemory;
        return;
    }
    copyTileFromBitmap(bitmap, column, row, pixels.get());
    try {
        g4::Status status = g4::encode(pixels.get(), static_cast<std::size_t>(tileRowBytes),
                                       tileSize, tileSize, tile.bytes);
        if (status != g4::statusOk) {
            tile.result = status;
        } else if (mayStore && tile.bytes.size() > longestCodedTile) {
            tile.bytes.assign(pixels.get(), pixels.get() + tileBytes);
            tile.stored = true;
        }
    } catch (const std::bad_alloc&) {
        tile.result = codecNoMemory;
    }
}

int32_t codeTiles(const Bitmap& bitmap, bool mayStore, unsigned threads,
                  std::vector<CodedTile>& tiles) {
    int32_t across = tileColumns(bitmap.width);
    runOnThreads(tiles.size(), threads, [&](std::size_t i) {
        int32_t column = static_cast<int32_t>(i % static_cast<std::size_t>(across));
        int32_t row = static_cast<int32_t>(i / static_cast<std::size_t>(across));
        codeTile(bitmap, column, row, mayStore, tiles[i]);
    });
    for (const CodedTile& tile : tiles) {
        if (tile.result != codecSuccess) return tile.result;
    }
    return codecSuccess;
}

// The tile area must stay within what 32-bit offsets and file positions can tell.
bool fitsTileArea(const std::vector<CodedTile>& tiles, int32_t gap) {
    uint64_t total = 0;
    for (const CodedTile& tile : tiles) total += static_cast<uint64_t>(gap) + tile.bytes.size();
    return total <= INT32_MAX;
}

// Collects what is to be written and hands it to the file service in large pieces: one
// write per tile would cost more than coding the tile on a few threads.
class TileWriter {
  public:
    explicit TileWriter(int32_t file) : file_(file) { pending_.reserve(largestWrite); }

    int32_t append(const uint8_t* bytes, std::size_t count) {
        pending_.insert(pending_.end(), bytes, bytes + count);
        return pending_.size() >= largestWrite ? flush() : codecSuccess;
    }
    int32_t appendZeros(std::size_t count) {
        pending_.resize(pending_.size() + count, 0);
        return pending_.size() >= largestWrite ? flush() : codecSuccess;
    }
    int32_t flush() {
        int32_t count = static_cast<int32_t>(pending_.size());
        bool written = fileWrite(file_, pending_.data(), count) == count;
        pending_.clear();
        return written ? codecSuccess : codecShortWrite;
    }

  private:
    static constexpr std::size_t largestWrite = 1 << 20;
    int32_t file_;
    std::vector<uint8_t> pending_;
};

int32_t writeTiles(int32_t file, const std::vector<CodedTile>& tiles, int32_t gap,
                   TileLayout& layout, uint8_t* tileFlags) {
    TileWriter writer(file);
    uint32_t offset = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const CodedTile& tile = tiles[i];
        int32_t result = writer.appendZeros(static_cast<std::size_t>(gap));
        if (result != codecSuccess) return result;
        offset += static_cast<uint32_t>(gap);
        uint32_t length = static_cast<uint32_t>(tile.bytes.size());
        if (layout.tileOffsets != nullptr) layout.tileOffsets[i] = offset;
        layout.tileLengths[i] = length;
        if (tileFlags != nullptr) tileFlags[i] = tile.stored ? 1 : 0;
        result = writer.append(tile.bytes.data(), tile.bytes.size());
        if (result != codecSuccess) return result;
        offset += length;
    }
    return writer.flush();
}

}  // namespace

int32_t saveTiledImage(int32_t file, const Bitmap& bitmap, TileLayout& layout, uint8_t* tileFlags,
                       int32_t gap, unsigned threads) {
    if (!isCodableBitmap(bitmap) || layout.tileLengths == nullptr || gap < 0) {
        return codecBadArguments;
    }
    if (layout.tileWidth != tileSize || layout.tileHeight != tileSize) return codecBadArguments;
    std::size_t count = static_cast<std::size_t>(tileColumns(bitmap.width)) *
                        static_cast<std::size_t>(tileRows(bitmap.height));
    std::vector<CodedTile> tiles(count);
    int32_t result = codeTiles(bitmap, tileFlags != nullptr, threads, tiles);
    if (result != codecSuccess) return result;
    if (!fitsTileArea(tiles, gap)) return codecImageTooLarge;
    return writeTiles(file, tiles, gap, layout, tileFlags);
}

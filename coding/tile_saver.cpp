// Saving an image as 512 x 512 tiles: the tiles are coded on several threads and written in
// tile order through the shared file handle. When the size of the tile area cannot fail the
// save, the calling thread writes the finished tiles between those that it codes itself, so
// that little is left to write once the last tile is coded.
#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "codec/g4codec.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"
#include "coding/parallel_tiles.h"
#include "coding/tile_pixels.h"
#include "io/byte_stream.h"

namespace {

// A tile whose Group 4 code would be longer than this is stored uncompressed when the caller
// can record that, so that no tile needs more than a 16-bit length.
constexpr std::size_t longestCodedTile = 32768;

// The file service is given pieces of about this size: one write per tile would cost more
// than coding the tile on a few threads. Writes between tiles take smaller pieces, so that
// what is left for the end is small.
constexpr std::size_t pieceAfterCoding = 1 << 20;
constexpr std::size_t pieceWhileCoding = 1 << 16;

struct CodedTile {
    std::vector<uint8_t> bytes;
    bool stored = false;
    int32_t result = codecSuccess;
    // Set by the thread that coded the tile once the rest is complete; the writer reads the
    // rest only after it has seen this set.
    std::atomic<bool> finished{false};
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

void codeTiles(const Bitmap& bitmap, bool mayStore, unsigned threads, std::vector<CodedTile>& tiles,
               const std::function<void()>& betweenTiles) {
    int32_t across = countTilesAcross(bitmap.width);
    runOnThreads(
        tiles.size(), threads,
        [&](std::size_t i) {
            int32_t column = static_cast<int32_t>(i % static_cast<std::size_t>(across));
            int32_t row = static_cast<int32_t>(i / static_cast<std::size_t>(across));
            codeTile(bitmap, column, row, mayStore, tiles[i]);
            tiles[i].finished.store(true, std::memory_order_release);
        },
        betweenTiles);
}

// The first failure in tile order, so that the result does not depend on the number of threads.
int32_t firstFailure(const std::vector<CodedTile>& tiles) {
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

// Whether tiles may be written while later ones are still being coded. A save whose tile area
// is too large writes nothing, so this needs a bound that holds before any tile is coded: when
// long tiles are stored uncompressed, no tile is longer than its uncompressed rows.
bool mayWriteWhileCoding(std::size_t count, int32_t gap, bool mayStore) {
    if (!mayStore) return false;
    uint64_t longestTile = static_cast<uint64_t>(gap) + std::max(tileBytes, longestCodedTile);
    return count <= INT32_MAX / longestTile;
}

// Writes the coded tiles in tile order, each behind its gap, and records their lengths,
// offsets and flags. It allocates nothing once made, so that it can write between tiles
// while other threads code.
class TileWriter {
  public:
    TileWriter(cals::ByteStream& file, int32_t gap, TileLayout& layout, uint8_t* tileFlags,
               std::size_t pieceSize)
        : file_(file), gap_(gap), layout_(layout), tileFlags_(tileFlags), pieceSize_(pieceSize) {
        pending_.reserve(pieceSize);
    }

    // Writes the finished tiles from the first one not yet written up to the first one that
    // is not finished. The first failure, a tile that could not be coded or a short write,
    // stops the writing for good.
    void writeFinished(std::vector<CodedTile>& tiles) {
        while (result_ == codecSuccess && next_ < tiles.size() &&
               tiles[next_].finished.load(std::memory_order_acquire)) {
            result_ = writeTile(tiles[next_], next_);
            ++next_;
        }
    }

    // Writes the rest, every tile being finished, and returns the result of the whole.
    int32_t finish(std::vector<CodedTile>& tiles) {
        writeFinished(tiles);
        if (result_ == codecSuccess) result_ = flush();
        return result_;
    }

  private:
    int32_t writeTile(CodedTile& tile, std::size_t i) {
        if (tile.result != codecSuccess) return tile.result;
        int32_t result = appendZeros(static_cast<std::size_t>(gap_));
        if (result != codecSuccess) return result;
        offset_ += static_cast<uint32_t>(gap_);
        uint32_t length = static_cast<uint32_t>(tile.bytes.size());
        if (layout_.tileOffsets != nullptr) layout_.tileOffsets[i] = offset_;
        layout_.tileLengths[i] = length;
        if (tileFlags_ != nullptr) tileFlags_[i] = tile.stored ? 1 : 0;
        result = append(tile.bytes.data(), tile.bytes.size());
        offset_ += length;
        // A written tile's memory is given back now rather than all at the end of the save.
        std::vector<uint8_t>().swap(tile.bytes);
        return result;
    }

    // Bytes too many for one piece go to the file service directly.
    int32_t append(const uint8_t* bytes, std::size_t count) {
        if (pending_.size() + count > pieceSize_) {
            int32_t result = flush();
            if (result != codecSuccess) return result;
        }
        if (count >= pieceSize_) return writeOut(bytes, count);
        pending_.insert(pending_.end(), bytes, bytes + count);
        return codecSuccess;
    }

    int32_t appendZeros(std::size_t count) {
        while (count > 0) {
            if (pending_.size() == pieceSize_) {
                int32_t result = flush();
                if (result != codecSuccess) return result;
            }
            std::size_t zeros = std::min(count, pieceSize_ - pending_.size());
            pending_.resize(pending_.size() + zeros, 0);
            count -= zeros;
        }
        return codecSuccess;
    }

    int32_t flush() {
        int32_t result = writeOut(pending_.data(), pending_.size());
        pending_.clear();
        return result;
    }

    int32_t writeOut(const uint8_t* bytes, std::size_t count) {
        int32_t size = static_cast<int32_t>(count);
        return file_.write(bytes, size) == size ? codecSuccess : codecShortWrite;
    }

    cals::ByteStream& file_;
    int32_t gap_;
    TileLayout& layout_;
    uint8_t* tileFlags_;
    std::size_t pieceSize_;
    std::vector<uint8_t> pending_;
    std::size_t next_ = 0;
    uint32_t offset_ = 0;
    int32_t result_ = codecSuccess;
};

}  // namespace

int32_t saveTiledImage(cals::ByteStream& file, const Bitmap& bitmap, TileLayout& layout,
                       uint8_t* tileFlags, int32_t gap, unsigned threads) {
    if (!isCodableBitmap(bitmap) || layout.tileLengths == nullptr || gap < 0) {
        return codecBadArguments;
    }
    if (layout.tileWidth != tileSize || layout.tileHeight != tileSize) return codecBadArguments;
    std::size_t count = static_cast<std::size_t>(countTiles(bitmap.width, bitmap.height));
    std::vector<CodedTile> tiles(count);
    bool mayStore = tileFlags != nullptr;
    bool writeWhileCoding = mayWriteWhileCoding(count, gap, mayStore);
    TileWriter writer(file, gap, layout, tileFlags,
                      writeWhileCoding ? pieceWhileCoding : pieceAfterCoding);
    std::function<void()> betweenTiles;
    if (writeWhileCoding) betweenTiles = [&] { writer.writeFinished(tiles); };
    codeTiles(bitmap, mayStore, threads, tiles, betweenTiles);
    if (!writeWhileCoding) {
        int32_t result = firstFailure(tiles);
        if (result != codecSuccess) return result;
        if (!fitsTileArea(tiles, gap)) return codecImageTooLarge;
    }
    return writer.finish(tiles);
}

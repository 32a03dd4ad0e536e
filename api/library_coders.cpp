#include "api/library_coders.h"

#include <algorithm>
#include <climits>
#include <new>

#include "codec/g4codec.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"
#include "coding/tile_pixels.h"

namespace cals {

namespace {

// A stream takes at most an int32_t count at a time.
int32_t writeBytes(ByteStream& out, const uint8_t* bytes, std::size_t count) {
    constexpr std::size_t largestWrite = std::size_t{1} << 30;
    for (std::size_t done = 0; done < count;) {
        int32_t piece = static_cast<int32_t>(std::min(largestWrite, count - done));
        if (out.write(bytes + done, piece) != piece) return codecShortWrite;
        done += static_cast<std::size_t>(piece);
    }
    return codecSuccess;
}

// A tile as it goes into the file: its given bytes; for an uncompressed tile where the format
// cannot record one, its rows coded; for a long coded tile where it can, its rows.
struct TileBytes {
    const uint8_t* data = nullptr;
    std::size_t length = 0;
    bool stored = false;
    std::vector<uint8_t> coded;
};

// A tile file records a tile's length in 16 bits, so the tile saver stores a tile whose code
// is longer than this uncompressed; given code that long is stored so too.
constexpr std::size_t longestCodedTile = 32768;

int32_t storeDecoded(const CodedBytes& piece, TileBytes& tile) {
    try {
        tile.coded.assign(tileBytes, 0);
    } catch (const std::bad_alloc&) {
        return codecNoMemory;
    }
    g4::Status status = g4::decode(piece.data, piece.size, tileSize, tileSize, tile.coded.data(),
                                   static_cast<std::size_t>(tileRowBytes));
    if (status != g4::statusOk) return status;
    tile.data = tile.coded.data();
    tile.length = tile.coded.size();
    tile.stored = true;
    return codecSuccess;
}

int32_t prepareTile(const CodedBytes& piece, bool mayStore, TileBytes& tile) {
    tile.data = piece.data;
    tile.length = piece.size;
    if (!piece.uncompressed) {
        return mayStore && piece.size > longestCodedTile ? storeDecoded(piece, tile) : codecSuccess;
    }
    if (piece.size != tileBytes) return codecBadArguments;
    if (mayStore) {
        tile.stored = true;
        return codecSuccess;
    }
    try {
        g4::Status status = g4::encode(piece.data, static_cast<std::size_t>(tileRowBytes), tileSize,
                                       tileSize, tile.coded);
        if (status != g4::statusOk) return status;
    } catch (const std::bad_alloc&) {
        return codecNoMemory;
    }
    tile.data = tile.coded.data();
    tile.length = tile.coded.size();
    return codecSuccess;
}

}  // namespace

int32_t EncodingCoder::saveStream(ByteStream& out, Bitmap* bitmap) {
    if (bitmap == nullptr) return codecBadArguments;
    return runCodecOperation([&] { return saveStreamImage(out, *bitmap); });
}

int32_t EncodingCoder::saveTiles(ByteStream& out, Bitmap* bitmap, TileLayout* layout,
                                 uint8_t* tileFlags, int32_t tileGap) {
    if (bitmap == nullptr || layout == nullptr) return codecBadArguments;
    return runCodecOperation(
        [&] { return saveTiledImage(out, *bitmap, *layout, tileFlags, tileGap, threads_); });
}

int32_t CopyingCoder::saveStream(ByteStream& out, Bitmap*) {
    if (pieces_.size() != 1 || pieces_.front().uncompressed) return codecBadArguments;
    return writeBytes(out, pieces_.front().data, pieces_.front().size);
}

int32_t CopyingCoder::saveTiles(ByteStream& out, Bitmap* image, TileLayout* tileLayout,
                                uint8_t* tileFlags, int32_t tileGap) {
    if (image == nullptr || tileLayout == nullptr) return codecBadArguments;
    const Bitmap& bitmap = *image;
    TileLayout& layout = *tileLayout;
    if (layout.tileLengths == nullptr || tileGap < 0) return codecBadArguments;
    if (layout.tileWidth != tileSize || layout.tileHeight != tileSize) return codecBadArguments;
    if (pieces_.size() != static_cast<std::size_t>(countTiles(bitmap.width, bitmap.height))) {
        return codecBadArguments;
    }
    std::vector<TileBytes> tiles(pieces_.size());
    uint64_t total = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        int32_t result = prepareTile(pieces_[i], tileFlags != nullptr, tiles[i]);
        if (result != codecSuccess) return result;
        total += static_cast<uint64_t>(tileGap) + tiles[i].length;
    }
    // The tile area must stay within what 32-bit offsets and file positions can tell.
    if (total > INT32_MAX) return codecImageTooLarge;
    const std::vector<uint8_t> gap(static_cast<std::size_t>(tileGap), 0);
    uint32_t offset = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        int32_t result = writeBytes(out, gap.data(), gap.size());
        if (result != codecSuccess) return result;
        offset += static_cast<uint32_t>(tileGap);
        if (layout.tileOffsets != nullptr) layout.tileOffsets[i] = offset;
        layout.tileLengths[i] = static_cast<uint32_t>(tiles[i].length);
        if (tileFlags != nullptr) tileFlags[i] = tiles[i].stored ? 1 : 0;
        result = writeBytes(out, tiles[i].data, tiles[i].length);
        if (result != codecSuccess) return result;
        offset += static_cast<uint32_t>(tiles[i].length);
    }
    return codecSuccess;
}

}  // namespace cals

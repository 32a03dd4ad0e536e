/*
 * Decodes an image whose code has already been located, as tiles or as one stream. For tiles, the
 * list of pieces is first split into the parallel arrays that loadTiledImage takes. Both ways run
 * inside runCodecOperation, and a result other than codecSuccess releases the bitmap.
 */
#include "api/coded_loads.h"

#include <vector>

#include "coding/bitmap.h"
#include "coding/codec_operations.h"
#include "coding/codec_results.h"

namespace cals {

namespace {

// The tile table as the tile decoder takes it: offsets from the tile area's start.
struct TileTable {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
    std::vector<uint8_t> flags;
};

TileTable tileTableOf(const CodedLayout& layout) {
    TileTable table;
    for (const CodedPiece& piece : layout.pieces) {
        // With a data offset of 1536, a piece at 2048 gets the table offset 512.
        table.offsets.push_back(static_cast<uint32_t>(piece.offset - layout.descriptor.dataOffset));
        table.lengths.push_back(piece.length);
        table.flags.push_back(piece.uncompressed ? 1 : 0);
    }
    return table;
}

int32_t decodeTiles(ByteStream& in, const CodedLayout& layout, uint64_t pixelLimit,
                    unsigned threads, Bitmap& bitmap) {
    TileTable table = tileTableOf(layout);
    // This layout points into the vectors of `table`, which must therefore stay unchanged and in
    // scope until the load returns.
    const TileLayout tiles{tileSize, tileSize, table.offsets.data(), table.lengths.data(),
                           static_cast<int32_t>(layout.pieces.size())};
    return loadTiledImage(in, layout.descriptor, tiles, table.flags.data(), bitmap, pixelLimit,
                          threads);
}

}  // namespace

int32_t decodeLayout(ByteStream& in, const CodedLayout& layout, uint64_t pixelLimit,
                     unsigned threads, Bitmap& bitmap) {
    int32_t result = runCodecOperation([&] {
        return layout.tiled ? decodeTiles(in, layout, pixelLimit, threads, bitmap)
                            : loadStreamImage(in, layout.descriptor, bitmap, pixelLimit);
    });
    if (result != codecSuccess) bitmapRelease(&bitmap);
    return result;
}

}  // namespace cals

#include "oda/cals_tiled_saver.h"

#include "cals/cals_header_writer.h"
#include "host/byte_order.h"
#include "host/orientation.h"
#include "host/save_coder.h"
#include "host/working_memory.h"
#include "oda/oda_body_template.h"
#include "oda/oda_body_writer.h"

namespace {

// The codec leaves this gap in front of every tile for the tile element's header.
constexpr int32_t tileGap = static_cast<int32_t>(odaElementHeaderSize);

struct TileArrays {
    uint32_t* offsets = nullptr;
    uint32_t* lengths = nullptr;
    ~TileArrays() {
        releaseWorkingMemory(lengths);
        releaseWorkingMemory(offsets);
    }
};

// Writes a header with four length bytes at an absolute position.
bool writeElementHeaderAt(cals::ByteStream& out, int64_t position, uint8_t tag, uint32_t length) {
    if (position < 0 || position > INT32_MAX) return false;
    if (out.seek(static_cast<int32_t>(position), seekFromStart) != position) return false;
    uint8_t header[odaElementHeaderSize] = {tag, odaFourLengthBytes};
    storeBig32(header + 2, length);
    return out.write(header, tileGap) == tileGap;
}

bool writeLengthAt(cals::ByteStream& out, int32_t position, uint32_t length) {
    if (out.seek(position, seekFromStart) != position) return false;
    uint8_t bytes[4];
    storeBig32(bytes, length);
    return out.write(bytes, 4) == 4;
}

// Lets the codec write the tiles behind the open tile sequence header, with the bitmap's
// orientation at 0 during the call (the text header carries the real one).
ResultCode codeTiles(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                     TileLayout* layout) {
    Bitmap* bitmap = request->bitmap;
    ViewPerspective remembered = bitmap->viewPerspective;
    bitmap->viewPerspective = 0;
    ResultCode result = coder.saveTiles(out, bitmap, layout, nullptr, tileGap);
    bitmap->viewPerspective = remembered;
    return result;
}

// Fills in, in this order, every tile element header, the length of the [3] element and the
// length of the tile sequence.
ResultCode completeBody(cals::ByteStream& out, const TileLayout& layout, int64_t tiles,
                        int32_t preambleEnd, int32_t tileStart, int32_t tileEnd) {
    for (int64_t tile = 0; tile < tiles; ++tile) {
        int64_t headerAt = static_cast<int64_t>(tileStart) + layout.tileOffsets[tile] - tileGap;
        if (!writeElementHeaderAt(out, headerAt, odaTileTag, layout.tileLengths[tile])) {
            return resultWriteFailed;
        }
    }
    uint32_t rasterLength = static_cast<uint32_t>(tileEnd - preambleEnd);
    if (!writeLengthAt(out, preambleEnd - 4, rasterLength)) return resultWriteFailed;
    uint32_t tilesLength = static_cast<uint32_t>(tileEnd - tileStart);
    if (!writeElementHeaderAt(out, tileStart - tileGap, odaTileSequenceTag, tilesLength)) {
        return resultWriteFailed;
    }
    return resultSuccess;
}

ResultCode writeTiles(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                      TileLayout* layout, int64_t tiles, int32_t preambleEnd) {
    uint8_t openHeader[odaElementHeaderSize] = {odaTileSequenceTag, odaFourLengthBytes};
    if (out.write(openHeader, tileGap) != tileGap) return resultWriteFailed;
    // Without the true positions the lengths filled in afterwards would be wrong.
    int32_t tileStart = out.seek(0, seekFromCurrent);
    if (tileStart < 0) return resultWriteFailed;
    ResultCode coded = codeTiles(request, out, coder, layout);
    if (coded < 1) return coded;
    int32_t tileEnd = out.seek(0, seekFromCurrent);
    if (tileEnd < 0) return resultWriteFailed;
    return completeBody(out, *layout, tiles, preambleEnd, tileStart, tileEnd);
}

}  // namespace

ResultCode saveCalsTiled(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                         const CalsDescriptiveRecords* records) {
    int32_t preambleEnd = 0;
    ResultCode result = writeCalsHeader(out, *request->bitmap, calsKindTiled, records);
    if (result < 1) return result;
    result = writeOdaBodyPreambles(out, request, &preambleEnd);
    if (result < 1) return result;
    const Bitmap& bitmap = *request->bitmap;
    int64_t tiles = countTiles(bitmap.width, bitmap.height);
    if (tiles < 0 || tiles > INT32_MAX / 4) return resultNoMemory;
    std::size_t arrayBytes = static_cast<std::size_t>(tiles) * sizeof(uint32_t);
    TileArrays arrays;
    arrays.lengths = static_cast<uint32_t*>(obtainWorkingMemory(arrayBytes));
    if (!arrays.lengths) return resultNoMemory;
    arrays.offsets = static_cast<uint32_t*>(obtainWorkingMemory(arrayBytes));
    if (!arrays.offsets) return resultNoMemory;
    TileLayout layout{tileSize, tileSize, arrays.offsets, arrays.lengths, 0};
    return writeTiles(request, out, coder, &layout, tiles, preambleEnd);
}

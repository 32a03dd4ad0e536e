#include "g4tile/g4tile_saver.h"

#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_header.h"
#include "host/save_coder.h"
#include "host/working_memory.h"

namespace {

// Zero bytes that hold room for a table until its contents are known; the largest table of
// the format fits, so each reservation is one write.
ResultCode reserveBytes(cals::ByteStream& out, uint32_t count) {
    static const uint8_t zeros[g4TileEntryBytes * g4TileMaxCount] = {};
    const int32_t bytes = static_cast<int32_t>(count);
    return out.write(zeros, bytes) == bytes ? resultSuccess : resultWriteFailed;
}

bool lengthsFitTable(const uint32_t* lengths, uint32_t tileCount) {
    for (uint32_t tile = 0; tile < tileCount; ++tile) {
        if (lengths[tile] > g4TileMaxLength) return false;
    }
    return true;
}

ResultCode writeTileTable(cals::ByteStream& out, const uint32_t* lengths, const uint8_t* flags,
                          uint32_t tileCount) {
    const bool numbered = tileCount <= static_cast<uint32_t>(g4TileNumberedLimit);
    // Written anywhere else, the table would leave the reserved zeros in place: a wrong file.
    if (out.seek(g4TileTableOffset, seekFromStart) != g4TileTableOffset) {
        return resultWriteFailed;
    }
    for (uint32_t tile = 0; tile < tileCount; ++tile) {
        uint8_t entry[g4TileEntryBytes];
        entry[0] = numbered ? static_cast<uint8_t>(tile) : 0;
        entry[1] = flags[tile] != 0 ? g4TileEntryFlagged : 0;
        storeLittle16(entry + 2, static_cast<uint16_t>(lengths[tile]));
        if (out.write(entry, g4TileEntryBytes) != g4TileEntryBytes) return resultWriteFailed;
    }
    return resultSuccess;
}

// Everything after the header: the reservations, the coded tiles and the tile table.
ResultCode saveG4Tiles(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder,
                       uint32_t secondTableCount, uint32_t* lengths, uint8_t* flags,
                       uint32_t tileCount) {
    ResultCode result = reserveBytes(out, g4TileEntryBytes * tileCount);
    if (result != resultSuccess) return result;
    result = reserveBytes(out, g4TileEntryBytes * secondTableCount);
    if (result != resultSuccess) return result;

    TileLayout layout{tileSize, tileSize, nullptr, lengths, 0};
    const int32_t noTileGap = 0;
    const int32_t coded = coder.saveTiles(out, request->bitmap, &layout, flags, noTileGap);
    if (coded < 1) return coded;
    if (!lengthsFitTable(lengths, tileCount)) return resultNotSupported;
    return writeTileTable(out, lengths, flags, tileCount);
}

}  // namespace

// Any other size would be recorded wrongly and not load back.
bool fitsG4TileHeader(const Bitmap& bitmap) {
    return bitmap.height >= 1 && bitmap.height <= g4TileMaxHeight && bitmap.width >= 1 &&
           bitmap.width <= g4TileMaxWidth;
}

ResultCode saveG4TileFile(SaveRequest* request, cals::ByteStream& out, SaveCoder& coder) {
    const Bitmap* bitmap = request->bitmap;
    if (!fitsG4TileHeader(*bitmap)) return resultNotSupported;
    G4TileHeader header;
    ResultCode result = writePendingG4TileHeader(out, request, &header);
    if (result < 1) return result;

    const uint32_t tileCount = countG4Tiles(bitmap->width, bitmap->height);
    uint32_t* lengths = static_cast<uint32_t*>(obtainWorkingMemory(tileCount * sizeof(uint32_t)));
    uint8_t* flags = lengths ? static_cast<uint8_t*>(obtainWorkingMemory(tileCount)) : nullptr;
    if (flags) {
        result = saveG4Tiles(request, out, coder, headerBytes(&header)[atSecondTableCount], lengths,
                             flags, tileCount);
    } else {
        result = resultNoMemory;
    }
    releaseWorkingMemory(flags);
    releaseWorkingMemory(lengths);
    // Only a file whose every other byte is in place becomes a Group 4 tile file.
    if (result == resultSuccess) result = completeG4TileHeader(out, &header);
    return result;
}

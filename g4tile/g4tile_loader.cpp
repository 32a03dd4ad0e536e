/*
 * Loads a Group 4 tile image by turning the file's tile table into per-slot arrays and passing
 * them with the open file to g4LoadTiles. loadG4TileFile expects a header that has already been
 * parsed, and takes the tile count from its width and height. The arrays are obtained first, then
 * filled by readTileTable, and the codec is called only if the whole table was read. They are
 * released on each way out, after the codec has returned.
 */
#include "g4tile/g4tile_loader.h"

#include <cstring>

#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_table_walk.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "host/working_memory.h"

namespace {

// The per-tile arrays handed to the codec; every element starts at zero, so a slot that no
// table entry fills describes an empty tile.
struct TileArrays {
    // Relative to the start of the tile data, which the codec gets separately in the stream
    // descriptor.
    uint32_t* offsets = nullptr;
    uint32_t* lengths = nullptr;
    // 1 for an entry whose flag byte is exactly 0x80; other flag values become 0.
    uint8_t* flags = nullptr;
};

// Stops at the first array that cannot be obtained and leaves the later pointers null. Arrays
// already obtained are not released here, so the caller must call releaseTileArrays after a
// failure too.
bool obtainTileArrays(TileArrays* arrays, uint32_t tileCount) {
    arrays->offsets = static_cast<uint32_t*>(obtainWorkingMemory(tileCount * sizeof(uint32_t)));
    if (!arrays->offsets) return false;
    arrays->lengths = static_cast<uint32_t*>(obtainWorkingMemory(tileCount * sizeof(uint32_t)));
    if (!arrays->lengths) return false;
    arrays->flags = static_cast<uint8_t*>(obtainWorkingMemory(tileCount));
    return arrays->flags != nullptr;
}

void releaseTileArrays(TileArrays* arrays) {
    releaseWorkingMemory(arrays->flags);
    releaseWorkingMemory(arrays->lengths);
    releaseWorkingMemory(arrays->offsets);
}

// Reads the entries in sequence and fails on a short read or a tile number outside the image. The
// arrays may then be partly filled and must not reach the codec.
ResultCode readTileTable(int32_t file, uint32_t tileCount, TileArrays* arrays) {
    // A table read from anywhere else would place the tiles wrongly and still decode.
    if (fileSeek(file, g4TileTableOffset, seekFromStart) != g4TileTableOffset) {
        return resultReadFailed;
    }
    TileTableWalk walk(tileCount);
    // Entries store lengths only, so each offset is the sum of the lengths before it in the table:
    // 300, 0 and 120 give offsets 0, 300 and 300.
    uint32_t runningOffset = 0;
    for (uint32_t position = 0; position < tileCount; ++position) {
        uint8_t entry[g4TileEntryBytes];
        if (fileRead(file, entry, g4TileEntryBytes) != g4TileEntryBytes) return resultReadFailed;
        const uint32_t tileNumber = entry[0];
        if (tileNumber >= tileCount) return resultReadFailed;
        // The slot, not the table position, indexes the arrays; if two entries get the same slot,
        // the later one overwrites the earlier.
        const uint32_t slot = walk.chooseSlot(position, tileNumber);
        const uint16_t tileLength = loadLittle16(entry + 2);
        arrays->offsets[slot] = runningOffset;
        arrays->lengths[slot] = tileLength;
        arrays->flags[slot] = entry[1] == g4TileEntryFlagged ? 1 : 0;
        runningOffset += tileLength;
    }
    return resultSuccess;
}

void describeG4TileStream(StreamDescriptor* descriptor, const G4TileHeaderValues& header,
                          uint32_t tileCount) {
    // Cleared first because only some fields are set here, and the caller later ORs the
    // orientation bit into `flags`.
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->width = header.width;
    descriptor->height = header.height;
    descriptor->bitsPerPixel = 1;
    descriptor->xResolution = header.resolution;
    descriptor->yResolution = header.resolution;
    // Without a second table the data area follows the tile table.
    const uint32_t dataOffset =
        header.secondTableCount == 0 ? g4TileDataOffset(tileCount, 0) : header.dataOffset;
    descriptor->dataOffset = static_cast<int32_t>(dataOffset);
}

}  // namespace

ResultCode loadG4TileFile(LoadRequest* request, const G4TileHeaderValues& header, int32_t file) {
    const uint32_t tileCount = countG4Tiles(header.width, header.height);
    StreamDescriptor descriptor;
    describeG4TileStream(&descriptor, header, tileCount);

    TileArrays arrays;
    if (!obtainTileArrays(&arrays, tileCount)) {
        releaseTileArrays(&arrays);
        return resultNoMemory;
    }
    // The layout holds pointers to the arrays, not copies, so it can be set up before
    // readTileTable fills them.
    TileLayout layout{tileSize, tileSize, arrays.offsets, arrays.lengths,
                      static_cast<int32_t>(tileCount)};
    ResultCode result = readTileTable(file, tileCount, &arrays);
    if (result == resultSuccess) {
        descriptor.format = formatCodecLoad;
        descriptor.flags |= orientationBitOfG4TileHeader(header);
        Bitmap* bitmap = request->bitmap;
        result = g4LoadTiles(request, file, &descriptor, &layout, request->info, bitmap,
                             request->loadParam1, bitmap->bitmapParam, request->loadParam2,
                             arrays.flags);
    }
    // Reached after a failed table read as well as after the codec call, so the result is kept
    // until the arrays are released.
    releaseTileArrays(&arrays);
    return result;
}

/*
 * Turns an accepted header and the tile table behind it into a stream descriptor and a list of
 * coded pieces, one per tile slot. The descriptor is filled first, because its data offset is the
 * base for the position of each piece. The table is then read in file order, and each entry's
 * length moves the offset on for the next.
 */
#include "g4tile/g4tile_locate.h"

#include <cstring>
#include <new>

#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_table_walk.h"

namespace {

// `pieces` must already hold tileCount elements, since slots are assigned by index.
ResultCode readTileTable(cals::ByteStream& in, uint32_t tileCount, int64_t dataOffset,
                         std::vector<CodedPiece>& pieces) {
    // A table read from anywhere else would place the tiles wrongly and still decode.
    if (in.seek(g4TileTableOffset, seekFromStart) != g4TileTableOffset) {
        return resultReadFailed;
    }
    TileTableWalk walk(tileCount);
    uint32_t runningOffset = 0;
    for (uint32_t position = 0; position < tileCount; ++position) {
        uint8_t entry[g4TileEntryBytes];
        if (in.read(entry, g4TileEntryBytes) != g4TileEntryBytes) return resultReadFailed;
        const uint32_t tileNumber = entry[0];
        if (tileNumber >= tileCount) return resultReadFailed;
        const uint32_t slot = walk.chooseSlot(position, tileNumber);
        const uint16_t tileLength = loadLittle16(entry + 2);
        // Offsets follow table order, whatever slot is chosen: with data at 136 and lengths 100
        // and 50, the entries start at 136 and 236.
        pieces[slot] =
            CodedPiece{dataOffset + runningOffset, tileLength, entry[1] == g4TileEntryFlagged};
        // Cannot wrap: at most 65535 tiles of at most 65535 bytes stay below 2^32.
        runningOffset += tileLength;
    }
    return resultSuccess;
}

void describeG4TileStream(StreamDescriptor* descriptor, const G4TileHeaderValues& header,
                          uint32_t tileCount) {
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

ResultCode locateG4Tiles(cals::ByteStream& in, const G4TileHeaderValues& header,
                         StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces) {
    const uint32_t tileCount = countG4Tiles(header.width, header.height);
    describeG4TileStream(descriptor, header, tileCount);
    // Must follow describeG4TileStream, which clears the whole descriptor, flags included.
    descriptor->flags |= orientationBitOfG4TileHeader(header);
    // A slot that no table entry fills describes an empty tile.
    try {
        pieces->assign(tileCount, CodedPiece{descriptor->dataOffset, 0, false});
    } catch (const std::bad_alloc&) {
        return resultNoMemory;
    }
    return readTileTable(in, tileCount, descriptor->dataOffset, *pieces);
}

#include "g4tile/g4tile_header.h"

#include <cstring>
#include <initializer_list>

#include "g4tile/g4tile_bytes.h"
#include "g4tile/g4tile_format.h"
#include "host/orientation.h"

namespace {

// The fields in host order, the two byte counts as pixel counts, kept in 16 bits.
G4TileHeaderValues readG4TileHeaderValues(const uint8_t* bytes) {
    G4TileHeaderValues values{};
    values.headerKind = loadLittle32(bytes + atHeaderKind);
    values.height = loadLittle16(bytes + atHeight);
    values.width = static_cast<uint16_t>(loadLittle16(bytes + atWidth) * 8);
    values.dataOffset = loadBig32(bytes + atDataOffset);
    values.tileCountByte = bytes[atTileCountByte];
    values.secondTableOffset = loadLittle32(bytes + atSecondTableOffset);
    values.heightClass = loadLittle16(bytes + atHeightClass);
    values.widthClass = static_cast<uint16_t>(loadLittle16(bytes + atWidthClass) * 8);
    values.reserved22 = loadBig32(bytes + atReserved22);
    values.secondTableCount = bytes[atSecondTableCount];
    values.headerFlag = loadBig16(bytes + atHeaderFlag);
    values.orientationMark = loadLittle32(bytes + atOrientationMark);
    values.tableKind = bytes[atTableKind];
    return values;
}

bool hasZeroReservedBytes(const uint8_t* bytes) {
    return bytes[atReserved13] == 0 && bytes[atReserved27] == 0 &&
           loadLittle16(bytes + atReserved34) == 0 && bytes[atReserved40] == 0 &&
           bytes[atReserved37] == 0;
}

bool isAcceptableG4TileHeader(const G4TileHeaderValues& values) {
    return (values.headerKind == g4TileHeaderKindLittle ||
            values.headerKind == g4TileHeaderKindBig) &&
           values.height != 0 && values.width != 0 &&
           values.secondTableCount <= g4TileMaxSecondTableCount &&
           (values.headerFlag == 0 || values.headerFlag == 1) &&
           (values.tableKind == g4TileTableKindNumbered ||
            values.tableKind == g4TileTableKindUnnumbered);
}

// A stored 0 means the default; otherwise the header kind tells the byte order.
uint16_t readG4TileResolution(const uint8_t* bytes) {
    const uint8_t* stored = bytes + atResolution;
    if (stored[0] == 0 && stored[1] == 0) return g4TileDefaultResolution;
    return loadLittle32(bytes + atHeaderKind) == g4TileHeaderKindBig ? loadBig16(stored)
                                                                     : loadLittle16(stored);
}

}  // namespace

void composeG4TileHeader(uint8_t* bytes, int32_t width, int32_t height, int32_t resolution) {
    const uint32_t tileCount = countG4Tiles(width, height);
    const uint32_t rowFactor = height <= tileSize ? 1 : height <= 2 * tileSize ? 2 : 3;
    const uint32_t columnFactor = width <= tileSize ? 1 : 2;
    const uint32_t secondTableCount = rowFactor * columnFactor;
    const bool numbered = tileCount <= static_cast<uint32_t>(g4TileNumberedLimit);

    std::memset(bytes, 0, g4TileHeaderBytes);
    storeLittle32(bytes + atOrientationMark, g4TileOrientationMark);
    storeLittle32(bytes + atHeaderKind, g4TileHeaderKindLittle);
    storeLittle16(bytes + atHeight, static_cast<uint16_t>(height));
    storeLittle16(bytes + atWidth, static_cast<uint16_t>(g4TileWidthBytes(width)));
    if (numbered) bytes[atTileCountByte] = static_cast<uint8_t>(tileCount);
    bytes[atSecondTableCount] = static_cast<uint8_t>(secondTableCount);
    storeBig32(bytes + atDataOffset, g4TileDataOffset(tileCount, secondTableCount));
    storeLittle32(bytes + atSecondTableOffset, g4TileDataOffset(tileCount, 0));
    storeLittle16(bytes + atHeightClass, static_cast<uint16_t>(64 * rowFactor));
    storeLittle16(bytes + atWidthClass, static_cast<uint16_t>(64 * columnFactor));
    storeBig16(bytes + atHeaderFlag, 1);
    bytes[atTableKind] = numbered ? g4TileTableKindNumbered : g4TileTableKindUnnumbered;
    if (resolution != g4TileDefaultResolution) {
        storeLittle16(bytes + atResolution, static_cast<uint16_t>(resolution));
    }
}

namespace {

// The 41 bytes and the 87 zero bytes that complete the 128-byte header.
ResultCode writeHeaderBytes(cals::ByteStream& out, const uint8_t* bytes) {
    if (out.write(bytes, g4TileHeaderBytes) != g4TileHeaderBytes) return resultWriteFailed;
    const uint8_t padding[g4TileHeaderPadding] = {};
    if (out.write(padding, g4TileHeaderPadding) != g4TileHeaderPadding) {
        return resultWriteFailed;
    }
    return resultSuccess;
}

// Whether the tables of the header are those of an image with one column of tiles more than
// the recorded width has: the table end at 128 + 4 x T, the data area behind the second table
// and the tile count, all three for that T. Savers that record the width rounded down to whole
// bytes write them so for a width of 1 to 7 pixels past a multiple of 512.
bool isLaidOutForOneMoreColumn(const G4TileHeaderValues& values) {
    const int32_t recordedWidth = values.width;
    if (recordedWidth % tileSize != 0) return false;
    const uint32_t tileCount = countG4Tiles(recordedWidth + 1, values.height);
    const bool numbered = tileCount <= static_cast<uint32_t>(g4TileNumberedLimit);
    return values.secondTableOffset == g4TileDataOffset(tileCount, 0) &&
           values.dataOffset == g4TileDataOffset(tileCount, values.secondTableCount) &&
           values.tileCountByte == (numbered ? tileCount : 0);
}

}  // namespace

ResultCode parseG4TileHeader(const uint8_t* bytes, G4TileHeaderValues* values) {
    G4TileHeaderValues read = readG4TileHeaderValues(bytes);
    if (!hasZeroReservedBytes(bytes) || !isAcceptableG4TileHeader(read)) return resultBadFormat;
    read.resolution = readG4TileResolution(bytes);
    // Such a file holds the columns up to the next whole byte: the image is read that wide, as
    // our own saver records it, so that the last column of tiles keeps its place.
    if (isLaidOutForOneMoreColumn(read)) read.width = static_cast<uint16_t>(read.width + 8);
    *values = read;
    return resultSuccess;
}

ResultCode parseG4TileHeaderLeniently(const uint8_t* bytes, G4TileHeaderValues* values) {
    uint8_t mended[g4TileHeaderBytes];
    std::memcpy(mended, bytes, sizeof mended);
    for (std::size_t at :
         {atReserved13, atReserved27, atReserved34, atReserved34 + 1, atReserved37, atReserved40})
        mended[at] = 0;
    const uint16_t flag = loadBig16(mended + atHeaderFlag);
    if (flag != 0 && flag != 1) storeBig16(mended + atHeaderFlag, 1);
    if (mended[atTableKind] != g4TileTableKindNumbered &&
        mended[atTableKind] != g4TileTableKindUnnumbered)
        mended[atTableKind] = g4TileTableKindNumbered;
    // Any count but 0 leaves the stored data offset in force, as it was.
    if (mended[atSecondTableCount] > g4TileMaxSecondTableCount)
        mended[atSecondTableCount] = g4TileMaxSecondTableCount;
    return parseG4TileHeader(mended, values);
}

uint32_t orientationBitOfG4TileHeader(const G4TileHeaderValues& header) {
    return header.orientationMark == g4TileOrientationMark ? orientationBitView0
                                                           : orientationBitView8;
}

ResultCode writePendingG4TileHeader(cals::ByteStream& out, const SaveRequest* request,
                                    G4TileHeader* header) {
    const Bitmap* bitmap = request->bitmap;
    uint8_t* bytes = headerBytes(header);
    composeG4TileHeader(bytes, bitmap->width, bitmap->height, bitmap->resolution);
    uint8_t pending[g4TileHeaderBytes];
    std::memcpy(pending, bytes, sizeof pending);
    pending[atHeaderKind] = 0;
    return writeHeaderBytes(out, pending);
}

ResultCode completeG4TileHeader(cals::ByteStream& out, const G4TileHeader* header) {
    if (out.seek(0, seekFromStart) != 0) return resultWriteFailed;
    const uint8_t* first = headerBytes(header) + atHeaderKind;
    return out.write(first, 1) == 1 ? resultSuccess : resultWriteFailed;
}

/*
 * Finds every tile of a tiled CALS body in an open file and hands the tiles' places to the codec.
 * For kind 0 the walk starts at the document profile and goes on to the [3] element; for the other
 * accepted kind the file must already stand on the tile index. From there each step relies on the
 * file position the step before it left, so their order is fixed. The tile headers fill two arrays
 * of offsets and lengths, with offsets counted from the data offset stored in the descriptor. The
 * first failing step ends the load with its result, before the codec is called.
 */
#include "oda/cals_tiled_loader.h"

#include "host/byte_order.h"
#include "host/codec_service.h"
#include "host/file_service.h"
#include "host/working_memory.h"
#include "oda/oda_body_template.h"
#include "oda/oda_element_walk.h"

namespace {

constexpr int32_t bodyStart = 2048;
// The tile count travels in 16 bits.
constexpr int64_t largestTileCount = 65535;
// Bounds the run of zero bytes accepted in front of the tile sequence: 128 zeros are a bad format,
// fewer zeros up to the file's end a failed read.
constexpr int32_t tileSequenceLookAhead = 128;
constexpr uint8_t indefiniteLength = 0x80;

// Owns both arrays, so that each return from the loader releases them. If an allocation fails, the
// destructor still runs with a null member, which releaseWorkingMemory has to accept.
struct TileArrays {
    uint32_t* offsets = nullptr;
    uint32_t* lengths = nullptr;
    ~TileArrays() {
        releaseWorkingMemory(offsets);
        releaseWorkingMemory(lengths);
    }
};

// Passes over the document profile at byte 2048. A short profile length means the body is
// laid out with the tile sequence right behind the SET of the [3] element.
ResultCode passOverProfile(int32_t file, bool* shortProfile) {
    if (fileSeek(file, bodyStart, seekFromStart) < 0) return resultReadFailed;
    uint8_t head[odaElementHeadSize];
    if (readWindow(file, head, odaElementHeadSize) != odaElementHeadSize) return resultReadFailed;
    uint8_t lengthByte = head[1];
    *shortProfile = lengthByte < 0x80;
    // The skip counts from behind the head already read, so it is negative for a profile shorter
    // than that head.
    if (*shortProfile) return skipBytes(file, 2 + lengthByte - odaElementHeadSize);
    int lengthBytes = lengthByte & 0x7F;
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultBadFormat;
    // The end counts from the profile's tag: A0 82 01 00 gives 2 + 2 + 256 = 260.
    int64_t end = 2 + lengthBytes + static_cast<int64_t>(loadBigN(head + 2, lengthBytes));
    return skipBytes(file, end - odaElementHeadSize);
}

// Short-profile layout: places the file behind the SET that opens the [3] element, taking the
// SET's length to have one byte.
ResultCode passOverShortProfileSet(int32_t file, const uint8_t* block, int32_t count,
                                   int32_t blockStart) {
    if (count < 2) return resultReadFailed;
    int32_t lengthBytes = block[1] & 0x7F;
    // With any other length form the file stays behind the block just read, and the tag check in
    // passOverTileSequenceHeader decides.
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultSuccess;
    int32_t setAt = 2 + lengthBytes;
    if (setAt + 1 >= count) return resultReadFailed;
    if (block[setAt] != odaSetTag) return resultBadFormat;
    // For A3 84, four length bytes and 31 06, the SET is at 6 and its contents end at 6 + 2 + 6 =
    // 14.
    int32_t behindSet = setAt + 2 + block[setAt + 1];
    return seekToPosition(file, static_cast<int64_t>(blockStart) + behindSet);
}

// Places the file at the tile index element, found behind the anchor pattern.
ResultCode passToAnchor(int32_t file, const uint8_t* block, int32_t count, int32_t blockStart) {
    // The anchor is accepted once both tag values have occurred at or before the position. They
    // are looked for byte by byte, not by following element lengths.
    bool rasterSeen = false;
    bool tilingSeen = false;
    for (int32_t at = 0; at < odaAnchorScanPositions && at < count; ++at) {
        if (block[at] == odaAttributesTag) rasterSeen = true;
        if (block[at] == odaTilingTag) tilingSeen = true;
        if (rasterSeen && tilingSeen && anchorAt(block, count, at)) {
            int32_t indexAt = tileIndexOffsetAfterAnchor(block, count, at);
            return seekToPosition(file, static_cast<int64_t>(blockStart) + indexAt);
        }
    }
    // Without an anchor the file stays behind the block; what follows decides.
    return resultSuccess;
}

// Kind 0: from the text header's end to the tile index element (or, in the short-profile
// layout, to the tile sequence header).
ResultCode findRasterContents(int32_t file, bool* shortProfile) {
    ResultCode result = passOverProfile(file, shortProfile);
    if (result == resultSuccess) result = walkToRasterElement(file, nullptr);
    if (result != resultSuccess) return result;
    // Taken before the block is read, because the offsets found within the block are turned back
    // into file positions with it.
    int32_t blockStart = currentPosition(file);
    if (blockStart < 0) return resultReadFailed;
    uint8_t block[odaRasterBlockSize];
    // The block may come back short near the file's end; the searches below are bounded by
    // `count`, not by the block size.
    int32_t count = readWindow(file, block, odaRasterBlockSize);
    if (count < 1) return resultReadFailed;
    if (block[0] != odaRasterTag) return resultBadFormat;
    if (*shortProfile) return passOverShortProfileSet(file, block, count, blockStart);
    return passToAnchor(file, block, count, blockStart);
}

// Short-profile layout: the file stands on the tile sequence header.
ResultCode passOverTileSequenceHeader(int32_t file) {
    uint8_t header[odaElementHeaderSize];
    int32_t wanted = static_cast<int32_t>(odaElementHeaderSize);
    if (readWindow(file, header, wanted) != wanted) return resultReadFailed;
    if (header[0] != odaTileSequenceTag) return resultBadFormat;
    // Moves back when the header is shorter than what was read: one of the form 30 82 takes 4
    // bytes, so the rest already belongs to the first tile.
    return skipBytes(file, berHeaderSize(header[1]) - wanted);
}

// The file stands on the tile index element; passes over it, checking its length.
ResultCode passOverTileIndex(int32_t file, int64_t tiles) {
    int64_t indexBytes = tiles * static_cast<int64_t>(odaTileIndexEntrySize);
    uint8_t head[2];
    if (readWindow(file, head, 2) != 2) return resultReadFailed;
    uint8_t lengthByte = head[1];
    // The indefinite form states no length, so the end is computed from the tile count and must be
    // confirmed by two zero bytes there.
    if (lengthByte == indefiniteLength) {
        ResultCode result = skipBytes(file, indexBytes);
        if (result != resultSuccess) return result;
        uint8_t endOfContents[2];
        if (readWindow(file, endOfContents, 2) != 2) return resultReadFailed;
        return endOfContents[0] == 0 && endOfContents[1] == 0 ? resultSuccess : resultBadFormat;
    }
    if (lengthByte > indefiniteLength) {
        // The long-form value is not examined: the index has one entry per tile.
        uint8_t lengthBytes[127];
        // Seven bits give at most 127, the size of the buffer above.
        int32_t wanted = lengthByte & 0x7F;
        if (readWindow(file, lengthBytes, wanted) != wanted) return resultReadFailed;
    } else if (lengthByte != indexBytes) {
        // A one-byte length must match exactly: 12 tiles need 36 bytes. As it ends at 127, this
        // form serves at most 42 tiles.
        return resultBadFormat;
    }
    return skipBytes(file, indexBytes);
}

// Passes over the zero bytes that end enclosing elements and over the tile sequence header.
ResultCode passToTileSequence(int32_t file) {
    int32_t windowStart = currentPosition(file);
    if (windowStart < 0) return resultReadFailed;
    uint8_t window[tileSequenceLookAhead];
    int32_t count = readWindow(file, window, tileSequenceLookAhead);
    bool windowFull = count == tileSequenceLookAhead;
    int32_t tagAt = 0;
    while (tagAt < count && window[tagAt] == 0) ++tagAt;
    // Zeros in a full window mean that something else stands here; zeros in a short one mean that
    // the file has ended.
    if (tagAt == count) return windowFull ? resultBadFormat : resultReadFailed;
    if (window[tagAt] != odaTileSequenceTag && window[tagAt] != odaTileSequenceOtherTag) {
        return resultBadFormat;
    }
    uint8_t lengthByte = 0;
    if (tagAt + 1 < count) {
        // When the tag is the window's last byte, the length byte is the next one in the file and
        // is read on its own.
        lengthByte = window[tagAt + 1];
    } else if (!windowFull || readWindow(file, &lengthByte, 1) != 1) {
        return resultReadFailed;
    }
    return seekToPosition(file,
                          static_cast<int64_t>(windowStart) + tagAt + berHeaderSize(lengthByte));
}

// Reads the header of every tile element into the arrays; offsets count from the first one.
ResultCode walkTiles(int32_t file, int64_t tiles, TileArrays& arrays) {
    // Where the current tile's header starts, counted from the first header. Two tiles that both
    // begin 04 82 01 00 get the data offsets 4 and 264, as the first one ends at 4 + 256 = 260.
    int64_t runningOffset = 0;
    for (int64_t tile = 0; tile < tiles; ++tile) {
        uint8_t head[odaElementHeadSize];
        int32_t count = readWindow(file, head, odaElementHeadSize);
        // Two bytes are enough for the shortest header, so a tiny last tile may leave the head
        // partly filled; longer headers are checked against `count` below.
        if (count < 2) return resultReadFailed;
        if (head[0] != odaTileTag) return resultBadFormat;
        int32_t headerSize = 0;
        uint32_t length = 0;
        switch (head[1]) {
            case 0x81:
                headerSize = 3;
                break;
            case 0x82:
                headerSize = 4;
                break;
            case 0x84:
                headerSize = 6;
                break;
            default:
                // Refuses the indefinite form and length forms such as 0x83.
                if (head[1] >= 0x80) return resultBadFormat;
                headerSize = 2;
                length = head[1];
        }
        if (count < headerSize) return resultReadFailed;
        if (headerSize > 2) length = loadBigN(head + 2, headerSize - 2);
        int64_t dataOffset = runningOffset + headerSize;
        // Offsets are stored in 32 bits; a tile ending beyond that range is refused before the
        // casts.
        if (dataOffset + length > UINT32_MAX) return resultReadFailed;
        arrays.offsets[tile] = static_cast<uint32_t>(dataOffset);
        arrays.lengths[tile] = length;
        // Subtracts the bytes really read, not the head size, since the two differ at the file's
        // end. The distance is negative for a tile that ends within the head.
        ResultCode result = skipBytes(file, static_cast<int64_t>(headerSize) + length - count);
        if (result != resultSuccess) return result;
        runningOffset = dataOffset + length;
    }
    return resultSuccess;
}

ResultCode locateTiles(int32_t file, CalsKind kind, int64_t tiles, TileArrays& arrays,
                       StreamDescriptor* descriptor) {
    bool shortProfile = false;
    ResultCode result = resultSuccess;
    if (kind == calsKindTiled) result = findRasterContents(file, &shortProfile);
    if (result != resultSuccess) return result;
    if (shortProfile) {
        result = passOverTileSequenceHeader(file);
    } else {
        result = passOverTileIndex(file, tiles);
        if (result == resultSuccess) result = passToTileSequence(file);
    }
    if (result != resultSuccess) return result;
    // The base for all offsets in the arrays: the position of the first tile's header, not of its
    // data.
    descriptor->dataOffset = currentPosition(file);
    if (descriptor->dataOffset < 0) return resultReadFailed;
    return walkTiles(file, tiles, arrays);
}

}  // namespace

ResultCode loadCalsTiled(LoadRequest* request, StreamDescriptor* descriptor, int32_t file,
                         CalsKind kind) {
    if (kind != calsKindTiled && kind != calsKindOdaAlone) return resultNotSupported;
    int64_t tiles = countTiles(descriptor->width, descriptor->height);
    if (tiles < 0 || tiles > largestTileCount) return resultBadFormat;
    std::size_t arrayBytes = static_cast<std::size_t>(tiles) * sizeof(uint32_t);
    TileArrays arrays;
    arrays.offsets = static_cast<uint32_t*>(obtainWorkingMemory(arrayBytes));
    if (!arrays.offsets) return resultNoMemory;
    arrays.lengths = static_cast<uint32_t*>(obtainWorkingMemory(arrayBytes));
    if (!arrays.lengths) return resultNoMemory;

    ResultCode result = locateTiles(file, kind, tiles, arrays, descriptor);
    if (result != resultSuccess) return result;

    // The layout borrows the arrays, which stay alive until this function returns and thus through
    // the whole g4LoadTiles call.
    TileLayout layout{tileSize, tileSize, arrays.offsets, arrays.lengths,
                      static_cast<int32_t>(tiles)};
    descriptor->format = formatCodecLoad;
    Bitmap* bitmap = request->bitmap;
    return g4LoadTiles(request, file, descriptor, &layout, request->info, bitmap,
                       request->loadParam1, bitmap->bitmapParam, request->loadParam2, nullptr);
}

#include "oda/cals_tiled_locate.h"

#include <new>

#include "host/byte_order.h"
#include "oda/oda_body_template.h"
#include "oda/oda_element_walk.h"

namespace {

constexpr int32_t bodyStart = 2048;
// The tile count travels in 16 bits.
constexpr int64_t largestTileCount = 65535;
constexpr int32_t tileSequenceLookAhead = 128;
constexpr uint8_t indefiniteLength = 0x80;

// Passes over the document profile at byte 2048. A short profile length means the body is
// laid out with the tile sequence right behind the SET of the [3] element.
ResultCode passOverProfile(cals::ByteStream& in, bool* shortProfile) {
    if (in.seek(bodyStart, seekFromStart) < 0) return resultReadFailed;
    uint8_t head[odaElementHeadSize];
    if (readWindow(in, head, odaElementHeadSize) != odaElementHeadSize) return resultReadFailed;
    uint8_t lengthByte = head[1];
    *shortProfile = lengthByte < 0x80;
    if (*shortProfile) return skipBytes(in, 2 + lengthByte - odaElementHeadSize);
    int lengthBytes = lengthByte & 0x7F;
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultBadFormat;
    int64_t end = 2 + lengthBytes + static_cast<int64_t>(loadBigN(head + 2, lengthBytes));
    return skipBytes(in, end - odaElementHeadSize);
}

// Short-profile layout: places the file behind the SET that opens the [3] element, taking the
// SET's length to have one byte.
ResultCode passOverShortProfileSet(cals::ByteStream& in, const uint8_t* block, int32_t count,
                                   int32_t blockStart) {
    if (count < 2) return resultReadFailed;
    int32_t lengthBytes = block[1] & 0x7F;
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultSuccess;
    int32_t setAt = 2 + lengthBytes;
    if (setAt + 1 >= count) return resultReadFailed;
    if (block[setAt] != odaSetTag) return resultBadFormat;
    int32_t behindSet = setAt + 2 + block[setAt + 1];
    return seekToPosition(in, static_cast<int64_t>(blockStart) + behindSet);
}

// Places the file at the tile index element, found behind the anchor pattern.
ResultCode passToAnchor(cals::ByteStream& in, const uint8_t* block, int32_t count,
                        int32_t blockStart) {
    bool rasterSeen = false;
    bool tilingSeen = false;
    for (int32_t at = 0; at < odaAnchorScanPositions && at < count; ++at) {
        if (block[at] == odaAttributesTag) rasterSeen = true;
        if (block[at] == odaTilingTag) tilingSeen = true;
        if (rasterSeen && tilingSeen && anchorAt(block, count, at)) {
            int32_t indexAt = tileIndexOffsetAfterAnchor(block, count, at);
            return seekToPosition(in, static_cast<int64_t>(blockStart) + indexAt);
        }
    }
    // Without an anchor the file stays behind the block; what follows decides.
    return resultSuccess;
}

// Kind 0: from the text header's end to the tile index element (or, in the short-profile
// layout, to the tile sequence header).
ResultCode findRasterContents(cals::ByteStream& in, bool* shortProfile) {
    ResultCode result = passOverProfile(in, shortProfile);
    if (result == resultSuccess) result = walkToRasterElement(in, nullptr);
    if (result != resultSuccess) return result;
    int32_t blockStart = currentPosition(in);
    if (blockStart < 0) return resultReadFailed;
    uint8_t block[odaRasterBlockSize];
    int32_t count = readWindow(in, block, odaRasterBlockSize);
    if (count < 1) return resultReadFailed;
    if (block[0] != odaRasterTag) return resultBadFormat;
    if (*shortProfile) return passOverShortProfileSet(in, block, count, blockStart);
    return passToAnchor(in, block, count, blockStart);
}

// Short-profile layout: the file stands on the tile sequence header.
ResultCode passOverTileSequenceHeader(cals::ByteStream& in) {
    uint8_t header[odaElementHeaderSize];
    int32_t wanted = static_cast<int32_t>(odaElementHeaderSize);
    if (readWindow(in, header, wanted) != wanted) return resultReadFailed;
    if (header[0] != odaTileSequenceTag) return resultBadFormat;
    return skipBytes(in, berHeaderSize(header[1]) - wanted);
}

// The file stands on the tile index element; passes over it, checking its length.
ResultCode passOverTileIndex(cals::ByteStream& in, int64_t tiles) {
    int64_t indexBytes = tiles * static_cast<int64_t>(odaTileIndexEntrySize);
    uint8_t head[2];
    if (readWindow(in, head, 2) != 2) return resultReadFailed;
    uint8_t lengthByte = head[1];
    if (lengthByte == indefiniteLength) {
        ResultCode result = skipBytes(in, indexBytes);
        if (result != resultSuccess) return result;
        uint8_t endOfContents[2];
        if (readWindow(in, endOfContents, 2) != 2) return resultReadFailed;
        return endOfContents[0] == 0 && endOfContents[1] == 0 ? resultSuccess : resultBadFormat;
    }
    if (lengthByte > indefiniteLength) {
        // The long-form value is not examined: the index has one entry per tile.
        uint8_t lengthBytes[127];
        int32_t wanted = lengthByte & 0x7F;
        if (readWindow(in, lengthBytes, wanted) != wanted) return resultReadFailed;
    } else if (lengthByte != indexBytes) {
        return resultBadFormat;
    }
    return skipBytes(in, indexBytes);
}

// Passes over the zero bytes that end enclosing elements and over the tile sequence header.
ResultCode passToTileSequence(cals::ByteStream& in) {
    int32_t windowStart = currentPosition(in);
    if (windowStart < 0) return resultReadFailed;
    uint8_t window[tileSequenceLookAhead];
    int32_t count = readWindow(in, window, tileSequenceLookAhead);
    bool windowFull = count == tileSequenceLookAhead;
    int32_t tagAt = 0;
    while (tagAt < count && window[tagAt] == 0) ++tagAt;
    if (tagAt == count) return windowFull ? resultBadFormat : resultReadFailed;
    if (window[tagAt] != odaTileSequenceTag && window[tagAt] != odaTileSequenceOtherTag) {
        return resultBadFormat;
    }
    uint8_t lengthByte = 0;
    if (tagAt + 1 < count) {
        lengthByte = window[tagAt + 1];
    } else if (!windowFull || readWindow(in, &lengthByte, 1) != 1) {
        return resultReadFailed;
    }
    return seekToPosition(in,
                          static_cast<int64_t>(windowStart) + tagAt + berHeaderSize(lengthByte));
}

// Reads the header of every tile element into the arrays; offsets count from the first one.
ResultCode walkTiles(cals::ByteStream& in, int64_t tiles, int64_t tileArea,
                     std::vector<CodedPiece>& pieces) {
    int64_t runningOffset = 0;
    for (int64_t tile = 0; tile < tiles; ++tile) {
        uint8_t head[odaElementHeadSize];
        int32_t count = readWindow(in, head, odaElementHeadSize);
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
                if (head[1] >= 0x80) return resultBadFormat;
                headerSize = 2;
                length = head[1];
        }
        if (count < headerSize) return resultReadFailed;
        if (headerSize > 2) length = loadBigN(head + 2, headerSize - 2);
        int64_t dataOffset = runningOffset + headerSize;
        if (dataOffset + length > UINT32_MAX) return resultReadFailed;
        pieces.push_back(CodedPiece{tileArea + dataOffset, length, false});
        ResultCode result = skipBytes(in, static_cast<int64_t>(headerSize) + length - count);
        if (result != resultSuccess) return result;
        runningOffset = dataOffset + length;
    }
    return resultSuccess;
}

}  // namespace

ResultCode countCalsTiles(const StreamDescriptor& descriptor, CalsKind kind, int64_t* tiles) {
    if (kind != calsKindTiled && kind != calsKindOdaAlone) return resultNotSupported;
    *tiles = countTiles(descriptor.width, descriptor.height);
    if (*tiles < 0 || *tiles > largestTileCount) return resultBadFormat;
    return resultSuccess;
}

ResultCode locateCalsTiles(cals::ByteStream& in, CalsKind kind, int64_t tiles,
                           StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces) {
    pieces->clear();
    try {
        pieces->reserve(static_cast<std::size_t>(tiles));
    } catch (const std::bad_alloc&) {
        return resultNoMemory;
    }
    bool shortProfile = false;
    ResultCode result = resultSuccess;
    if (kind == calsKindTiled) result = findRasterContents(in, &shortProfile);
    if (result != resultSuccess) return result;
    if (shortProfile) {
        result = passOverTileSequenceHeader(in);
    } else {
        result = passOverTileIndex(in, tiles);
        if (result == resultSuccess) result = passToTileSequence(in);
    }
    if (result != resultSuccess) return result;
    descriptor->dataOffset = currentPosition(in);
    if (descriptor->dataOffset < 0) return resultReadFailed;
    return walkTiles(in, tiles, descriptor->dataOffset, *pieces);
}

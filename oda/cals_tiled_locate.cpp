/*
 * Finds where each tile's code lies in an ODA body by stepping from one element header to the
 * next, without decoding tile data. A Type 2 body goes through findRasterContents first, which
 * normally leaves the stream at the tile index or, in the short-profile layout, at the tile
 * sequence header; an ODA document alone starts at the index. locateTiles then moves to the first
 * tile element, and walkTiles collects the pieces. The stream's position is the state handed from
 * step to step, so nothing may move it in between. A refusal goes through the OdaWalkTrail with
 * its step, fault and place, next to the result code.
 */
#include "oda/cals_tiled_locate.h"

#include <new>

#include "host/byte_order.h"
#include "oda/oda_body_template.h"
#include "oda/oda_element_walk.h"
#include "oda/oda_walk_trail.h"

namespace {

// The text header fills bytes 0 to 2047, so the first element of a Type 2 body starts here.
constexpr int32_t bodyStart = 2048;
// The tile count travels in 16 bits.
constexpr int64_t largestTileCount = 65535;
// Bounds the run of zeros that passToTileSequence accepts: 127 zeros and then the tag still fit,
// 128 zeros are refused.
constexpr int32_t tileSequenceLookAhead = 128;
// In BER this first length byte gives no length; two zero bytes close the contents instead.
constexpr uint8_t indefiniteLength = 0x80;

// Passes over the document profile at byte 2048. A short profile length means the body is
// laid out with the tile sequence right behind the SET of the [3] element.
ResultCode passOverProfile(cals::ByteStream& in, bool* shortProfile, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::profile;
    if (in.seek(bodyStart, seekFromStart) < 0)
        return trail.refuse(step, OdaWalkFault::endsEarly, bodyStart, resultReadFailed);
    uint8_t head[odaElementHeadSize];
    if (readWindow(in, head, odaElementHeadSize) != odaElementHeadSize)
        return trail.refuse(step, OdaWalkFault::endsEarly, bodyStart, resultReadFailed);
    uint8_t lengthByte = head[1];
    // Told before the length form is judged, so an observer also sees the head of a profile that
    // is then refused.
    if (trail.observer()) trail.observer()->profile(bodyStart, head[0], lengthByte);
    *shortProfile = lengthByte < 0x80;
    int64_t skip = 0;
    if (*shortProfile) {
        // The head has already been read, so its size comes off the skip. A length byte of 0x10
        // places the file at 2048 + 2 + 16 = 2066.
        skip = 2 + lengthByte - odaElementHeadSize;
    } else {
        // The low seven bits count the length bytes that follow. 0x80 gives 0 and is refused
        // below, as is a count of 3; the bytes 0x82 0x01 0x00 mean 2 + 2 + 256, so the walk goes
        // on at byte 2308.
        int lengthBytes = lengthByte & 0x7F;
        if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4)
            return trail.refuse(step, OdaWalkFault::lengthForm, bodyStart + 1, resultBadFormat);
        skip = 2 + lengthBytes + static_cast<int64_t>(loadBigN(head + 2, lengthBytes)) -
               odaElementHeadSize;
    }
    ResultCode result = skipBytes(in, skip);
    if (result == resultSuccess) return result;
    return trail.refuse(step, OdaWalkFault::outOfReach, bodyStart, result);
}

// Short-profile layout: places the file behind the SET that opens the [3] element, taking the
// SET's length to have one byte.
ResultCode passOverShortProfileSet(cals::ByteStream& in, const uint8_t* block, int32_t count,
                                   int32_t blockStart, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::rasterSet;
    if (count < 2) return trail.refuse(step, OdaWalkFault::endsEarly, blockStart, resultReadFailed);
    int32_t lengthBytes = block[1] & 0x7F;
    // For another count the file stays behind the block, and passOverTileSequenceHeader decides by
    // the tag it finds there.
    if (lengthBytes != 1 && lengthBytes != 2 && lengthBytes != 4) return resultSuccess;
    int32_t setAt = 2 + lengthBytes;
    // Both the SET's tag and its length byte must lie in the block before either is read.
    if (setAt + 1 >= count)
        return trail.refuse(step, OdaWalkFault::endsEarly, blockStart, resultReadFailed);
    if (block[setAt] != odaSetTag)
        return trail.refuse(step, OdaWalkFault::tag, int64_t{blockStart} + setAt, resultBadFormat);
    // Counted from the block's start: with four length bytes the SET is at 6, and a SET length of
    // 0x20 gives 6 + 2 + 32 = 40.
    int32_t behindSet = setAt + 2 + block[setAt + 1];
    ResultCode result = seekToPosition(in, static_cast<int64_t>(blockStart) + behindSet);
    if (result == resultSuccess) return result;
    return trail.refuse(step, OdaWalkFault::outOfReach, int64_t{blockStart} + setAt, result);
}

// Places the file at the tile index element, found behind the anchor pattern.
ResultCode passToAnchor(cals::ByteStream& in, const uint8_t* block, int32_t count,
                        int32_t blockStart, OdaWalkTrail& trail) {
    // The two tags are looked for as plain byte values, not as parsed elements. An anchor pattern
    // counts only once both have been met at or before its position, and the first one that
    // qualifies is taken.
    bool rasterSeen = false;
    bool tilingSeen = false;
    for (int32_t at = 0; at < odaAnchorScanPositions && at < count; ++at) {
        if (block[at] == odaAttributesTag) rasterSeen = true;
        if (block[at] == odaTilingTag) tilingSeen = true;
        if (rasterSeen && tilingSeen && anchorAt(block, count, at)) {
            int64_t indexAt =
                static_cast<int64_t>(blockStart) + tileIndexOffsetAfterAnchor(block, count, at);
            if (trail.observer()) trail.observer()->anchor(int64_t{blockStart} + at, indexAt);
            // The block was read ahead of this point, so the file is placed by absolute position
            // and may move backwards.
            ResultCode result = seekToPosition(in, indexAt);
            if (result == resultSuccess) return result;
            return trail.refuse(OdaWalkStep::rasterElement, OdaWalkFault::outOfReach, indexAt,
                                result);
        }
    }
    // Without an anchor the file stays behind the block; what follows decides.
    if (trail.observer()) trail.observer()->anchor(-1, int64_t{blockStart} + count);
    return resultSuccess;
}

// Short-profile layout: the file stands on the tile sequence header.
ResultCode passOverTileSequenceHeader(cals::ByteStream& in, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::tileSequence;
    // The position is asked for only when someone watches; it serves the report and the place
    // given with a refusal, not the walk itself.
    int64_t headerAt = trail.observer() ? currentPosition(in) : 0;
    uint8_t header[odaElementHeaderSize];
    int32_t wanted = static_cast<int32_t>(odaElementHeaderSize);
    if (readWindow(in, header, wanted) != wanted)
        return trail.refuse(step, OdaWalkFault::endsEarly, headerAt, resultReadFailed);
    if (header[0] != odaTileSequenceTag)
        return trail.refuse(step, OdaWalkFault::tag, headerAt, resultBadFormat);
    if (trail.observer()) trail.observer()->tileSequence(headerAt, headerAt);
    // A full header was read whatever the length form, so for a shorter form the difference is
    // negative and the file moves back to the first content byte.
    ResultCode result = skipBytes(in, berHeaderSize(header[1]) - wanted);
    if (result == resultSuccess) return result;
    return trail.refuse(step, OdaWalkFault::outOfReach, headerAt, result);
}

// The file stands on the tile index element; passes over it, checking its length.
ResultCode passOverTileIndex(cals::ByteStream& in, int64_t tiles, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::tileIndex;
    int64_t indexAt = trail.observer() ? currentPosition(in) : 0;
    // The size follows from the tile count alone; the entries themselves are passed over unread.
    int64_t indexBytes = tiles * static_cast<int64_t>(odaTileIndexEntrySize);
    uint8_t head[2];
    if (readWindow(in, head, 2) != 2)
        return trail.refuse(step, OdaWalkFault::endsEarly, indexAt, resultReadFailed);
    uint8_t lengthByte = head[1];
    if (trail.observer()) trail.observer()->tileIndex(indexAt, lengthByte, tiles);
    // Indefinite form: the contents have to end exactly behind one entry per tile, which the two
    // zero bytes confirm.
    if (lengthByte == indefiniteLength) {
        ResultCode result = skipBytes(in, indexBytes);
        if (result != resultSuccess)
            return trail.refuse(step, OdaWalkFault::outOfReach, indexAt, result);
        // Unwatched, indexAt is 0 and this is no real position, so it may be used only as the
        // place of a refusal.
        const int64_t endAt = indexAt + 2 + indexBytes;
        uint8_t endOfContents[2];
        if (readWindow(in, endOfContents, 2) != 2)
            return trail.refuse(step, OdaWalkFault::endsEarly, endAt, resultReadFailed);
        if (endOfContents[0] == 0 && endOfContents[1] == 0) return resultSuccess;
        return trail.refuse(step, OdaWalkFault::notClosed, endAt, resultBadFormat);
    }
    if (lengthByte > indefiniteLength) {
        // The long-form value is not examined: the index has one entry per tile.
        uint8_t lengthBytes[127];
        // Seven bits count at most 127 bytes, which is the size of lengthBytes, so no length byte
        // can overrun it.
        int32_t wanted = lengthByte & 0x7F;
        if (readWindow(in, lengthBytes, wanted) != wanted)
            return trail.refuse(step, OdaWalkFault::endsEarly, indexAt, resultReadFailed);
    } else if (lengthByte != indexBytes) {
        // Only the short form is compared, as its single byte is the length itself; a difference
        // means that the tile count from the header and the index do not belong together.
        return trail.refuse(step, OdaWalkFault::lengthDisagrees, indexAt, resultBadFormat);
    }
    ResultCode result = skipBytes(in, indexBytes);
    if (result == resultSuccess) return result;
    return trail.refuse(step, OdaWalkFault::outOfReach, indexAt, result);
}

// Passes over the zero bytes that end enclosing elements and over the tile sequence header.
ResultCode passToTileSequence(cals::ByteStream& in, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::tileSequence;
    // Unlike in the other steps the position is needed even when nobody watches, because the seek
    // at the end is counted from it.
    int32_t windowStart = currentPosition(in);
    if (windowStart < 0) return trail.refuse(step, OdaWalkFault::endsEarly, 0, resultReadFailed);
    uint8_t window[tileSequenceLookAhead];
    int32_t count = readWindow(in, window, tileSequenceLookAhead);
    bool windowFull = count == tileSequenceLookAhead;
    int32_t tagAt = 0;
    while (tagAt < count && window[tagAt] == 0) ++tagAt;
    // An empty read also ends here. A full window of zeros is a malformed body, while a window cut
    // short by the end of the file is a failed read.
    if (tagAt == count) {
        return windowFull
                   ? trail.refuse(step, OdaWalkFault::onlyZeros, windowStart, resultBadFormat)
                   : trail.refuse(step, OdaWalkFault::endsEarly, windowStart, resultReadFailed);
    }
    const int64_t headerAt = static_cast<int64_t>(windowStart) + tagAt;
    if (window[tagAt] != odaTileSequenceTag && window[tagAt] != odaTileSequenceOtherTag) {
        return trail.refuse(step, OdaWalkFault::tag, headerAt, resultBadFormat);
    }
    uint8_t lengthByte = 0;
    // The tag may be the last byte of the window. After a full window the file stands right behind
    // it, so one more byte is the length byte; after a short one there is nothing left to read.
    if (tagAt + 1 < count) {
        lengthByte = window[tagAt + 1];
    } else if (!windowFull || readWindow(in, &lengthByte, 1) != 1) {
        return trail.refuse(step, OdaWalkFault::endsEarly, headerAt, resultReadFailed);
    }
    if (trail.observer()) trail.observer()->tileSequence(windowStart, headerAt);
    // The window usually reaches past the header, so the file is set back by absolute position.
    // With the window at 5000 and four zeros, the header is at 5004 and the seek counts from
    // there.
    ResultCode result = seekToPosition(in, headerAt + berHeaderSize(lengthByte));
    if (result == resultSuccess) return result;
    return trail.refuse(step, OdaWalkFault::outOfReach, headerAt, result);
}

// The size of a tile element's header from its first length byte, and the length when that
// byte holds it; 0 for a length form that is not read.
int32_t tileHeaderSize(uint8_t lengthByte, uint32_t* length) {
    // For the long forms only the header's size is returned and `length` stays untouched, since
    // its bytes lie behind this one; walkTiles reads them.
    switch (lengthByte) {
        case 0x81:
            return 3;
        case 0x82:
            return 4;
        case 0x84:
            return 6;
        default:
            // Of the values that get here, those below 0x80 are lengths; 0x80 itself, 0x83 and the
            // other long forms are refused through the 0.
            if (lengthByte >= 0x80) return 0;
            *length = lengthByte;
            return 2;
    }
}

// Reads the header of every tile element into the arrays; offsets count from the first one.
// Made twice, watched and not, so that a load's loop over its tiles asks for no observer.
template <bool watched>
ResultCode walkTiles(cals::ByteStream& in, int64_t tiles, int64_t tileArea,
                     std::vector<CodedPiece>& pieces, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::tile;
    // Counts from the first tile element to the header of the current one.
    int64_t runningOffset = 0;
    for (int64_t tile = 0; tile < tiles; ++tile) {
        const int64_t headerAt = tileArea + runningOffset;
        uint8_t head[odaElementHeadSize];
        int32_t count = readWindow(in, head, odaElementHeadSize);
        // Two bytes are enough to judge the tag and the length form. A small last tile may end
        // before the head window is full, so a short read is no fault until the header size is
        // known.
        if (count < 2)
            return trail.refuse(step, OdaWalkFault::endsEarly, headerAt, resultReadFailed, tile);
        if (head[0] != odaTileTag)
            return trail.refuse(step, OdaWalkFault::tag, headerAt, resultBadFormat, tile);
        uint32_t length = 0;
        int32_t headerSize = tileHeaderSize(head[1], &length);
        if (headerSize == 0) {
            return trail.refuse(step, OdaWalkFault::lengthForm, headerAt + 1, resultBadFormat,
                                tile);
        }
        if (count < headerSize)
            return trail.refuse(step, OdaWalkFault::endsEarly, headerAt, resultReadFailed, tile);
        if (headerSize > 2) length = loadBigN(head + 2, headerSize - 2);
        int64_t dataOffset = runningOffset + headerSize;
        // Keeps the end of each tile, counted from the first element, within 32 bits. The sum is
        // formed in 64 bits, so it cannot wrap before the comparison.
        if (dataOffset + length > UINT32_MAX)
            return trail.refuse(step, OdaWalkFault::outOfReach, headerAt, resultReadFailed, tile);
        // dataOffset is relative and the piece gets the position in the file. One piece is added
        // per tile within the room reserved by makeRoom, so the vector does not grow here. After a
        // refusal the pieces found so far remain.
        pieces.push_back(CodedPiece{tileArea + dataOffset, length, false});
        if (watched) trail.observer()->tile(tile, headerAt, headerSize, length);
        // The window may have taken in tile data, or more than a tiny tile holds, so the skip is
        // counted from what was read and can be negative.
        ResultCode result = skipBytes(in, static_cast<int64_t>(headerSize) + length - count);
        if (result != resultSuccess)
            return trail.refuse(step, OdaWalkFault::outOfReach, headerAt, result, tile);
        // A header of 0x82 0x01 0x00 behind the tag at offset 0 gives data at 4 and the next
        // header at 260.
        runningOffset = dataOffset + length;
    }
    return resultSuccess;
}

// Kind 0: from the text header's end to the tile index element (or, in the short-profile
// layout, to the tile sequence header).
ResultCode findRasterContents(cals::ByteStream& in, bool* shortProfile, OdaWalkTrail& trail) {
    constexpr OdaWalkStep step = OdaWalkStep::rasterElement;
    ResultCode result = passOverProfile(in, shortProfile, trail);
    if (result == resultSuccess) result = walkToRasterElement(in, nullptr, trail);
    if (result != resultSuccess) return result;
    int32_t blockStart = currentPosition(in);
    if (blockStart < 0) return trail.refuse(step, OdaWalkFault::endsEarly, 0, resultReadFailed);
    uint8_t block[odaRasterBlockSize];
    int32_t count = readWindow(in, block, odaRasterBlockSize);
    if (count < 1) return trail.refuse(step, OdaWalkFault::endsEarly, blockStart, resultReadFailed);
    if (trail.observer()) trail.observer()->rasterBlock(blockStart, block, count, *shortProfile);
    if (block[0] != odaRasterTag)
        return trail.refuse(step, OdaWalkFault::tag, blockStart, resultBadFormat);
    // The profile's length form decides the layout here, and locateTiles must follow the same
    // choice, which is why it is handed out through `shortProfile`.
    if (*shortProfile) return passOverShortProfileSet(in, block, count, blockStart, trail);
    return passToAnchor(in, block, count, blockStart, trail);
}

// Room for every tile's piece, taken before the walk reads anything.
ResultCode makeRoom(std::vector<CodedPiece>* pieces, int64_t tiles) {
    // `tiles` has to be a count that countCalsTiles accepted, from 0 to 65535; only a lack of
    // memory is turned into a result here.
    pieces->clear();
    try {
        pieces->reserve(static_cast<std::size_t>(tiles));
    } catch (const std::bad_alloc&) {
        return resultNoMemory;
    }
    return resultSuccess;
}

ResultCode locateTiles(cals::ByteStream& in, const OdaRasterContents& contents, int64_t tiles,
                       StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces,
                       OdaWalkTrail& trail) {
    trail.setTiles(tiles);
    ResultCode result = resultSuccess;
    // In the short-profile layout the file already stands at the tile sequence, so no index is
    // passed over or checked.
    if (contents.shortProfile) {
        result = passOverTileSequenceHeader(in, trail);
    } else {
        result = passOverTileIndex(in, tiles, trail);
        if (result == resultSuccess) result = passToTileSequence(in, trail);
    }
    if (result != resultSuccess) return result;
    // Taken before the walk, because walkTiles counts from this position and moves the file on.
    descriptor->dataOffset = currentPosition(in);
    if (descriptor->dataOffset < 0)
        return trail.refuse(OdaWalkStep::tile, OdaWalkFault::endsEarly, 0, resultReadFailed, 0);
    // walkTiles<true> uses the observer without asking for it, so it may be chosen only when there
    // is one.
    if (trail.observer()) return walkTiles<true>(in, tiles, descriptor->dataOffset, *pieces, trail);
    return walkTiles<false>(in, tiles, descriptor->dataOffset, *pieces, trail);
}

}  // namespace

ResultCode countCalsTiles(const StreamDescriptor& descriptor, CalsKind kind, int64_t* tiles,
                          OdaWalkObserver* observer) {
    // For another kind `tiles` is left as it was; past this line it is set even when the count is
    // refused.
    if (kind != calsKindTiled && kind != calsKindOdaAlone) return resultNotSupported;
    *tiles = countTiles(descriptor.width, descriptor.height);
    if (*tiles >= 0 && *tiles <= largestTileCount) return resultSuccess;
    OdaWalkTrail trail(observer);
    trail.setTiles(*tiles);
    return trail.end(
        trail.refuse(OdaWalkStep::tileCount, OdaWalkFault::tooManyTiles, 0, resultBadFormat));
}

ResultCode locateOdaRasterContents(cals::ByteStream& in, OdaRasterContents* contents,
                                   OdaWalkObserver* observer) {
    // Each of the two steps has its own trail, so only `contents` and the stream's position
    // connect them.
    OdaWalkTrail trail(observer);
    return trail.end(findRasterContents(in, &contents->shortProfile, trail));
}

ResultCode locateOdaTiles(cals::ByteStream& in, const OdaRasterContents& contents, int64_t tiles,
                          StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces,
                          OdaWalkObserver* observer) {
    // A lack of memory returns before a trail exists, with the stream unmoved.
    ResultCode result = makeRoom(pieces, tiles);
    if (result != resultSuccess) return result;
    OdaWalkTrail trail(observer);
    return trail.end(locateTiles(in, contents, tiles, descriptor, pieces, trail));
}

ResultCode locateCalsTiles(cals::ByteStream& in, CalsKind kind, int64_t tiles,
                           StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces,
                           OdaWalkObserver* observer) {
    ResultCode result = makeRoom(pieces, tiles);
    if (result != resultSuccess) return result;
    OdaWalkTrail trail(observer);
    OdaRasterContents contents;
    // For an ODA document alone `contents` keeps its default, so locateTiles expects the stream at
    // the tile index. One trail serves both steps here.
    if (kind == calsKindTiled) result = findRasterContents(in, &contents.shortProfile, trail);
    if (result == resultSuccess)
        result = locateTiles(in, contents, tiles, descriptor, pieces, trail);
    return trail.end(result);
}

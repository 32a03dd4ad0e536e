// What the walk over an ODA document passes, told as it passes it: a check watches the loader's
// own walk instead of walking the body a second time. A load walks with no observer; the walk
// reads the same bytes and gives the same results either way. Offsets count from the stream's
// start.
#pragma once

#include <cstdint>

#include "host/result_codes.h"

// The part of the document the walk stands in.
enum class OdaWalkStep : int32_t {
    tileCount,         // the number of tiles the image size gives
    profile,           // the document profile
    elements,          // the [2] elements in front of the [3] element
    rasterElement,     // the [3] element's tag and the block read from it
    rasterSet,         // short-profile layout: the SET that opens the [3] element
    rasterAttributes,  // a document alone: its image size and the anchor
    tileIndex,
    tileSequence,  // the zero bytes in front of the tile sequence, and its header
    tile,          // the header of a tile element
};

// Why the walk refuses the document.
enum class OdaWalkFault : int32_t {
    endsEarly,        // the file ends before what the walk reads next
    outOfReach,       // a length leads before the start or beyond what a position can hold
    tag,              // another tag than the one that belongs there
    lengthForm,       // a length form the walk does not read
    shorterThanHead,  // an element whose length is smaller than the head that was read
    lengthDisagrees,  // a short length other than the tile count gives
    notClosed,        // an indefinite length without its end-of-contents
    onlyZeros,        // the look-ahead for the tile sequence holds nothing but zero bytes
    noImageSize,      // the raster attributes give no size
    tooManyTiles,     // more tiles than the body counts
};

struct OdaWalkRefusal {
    OdaWalkStep step = OdaWalkStep::profile;
    OdaWalkFault fault = OdaWalkFault::endsEarly;
    int64_t at = 0;     // the byte the fault concerns
    int64_t tile = -1;  // the tile, for the steps of a tile
    int64_t tiles = 0;  // the tile count, for the steps that check against it
    ResultCode result = resultSuccess;
};

struct OdaWalkObserver {
    virtual ~OdaWalkObserver() = default;
    // The head of the document profile at `at`; a short length selects the short-profile layout.
    virtual void profile(int64_t at, uint8_t tag, uint8_t lengthByte) {
        (void)at, (void)tag, (void)lengthByte;
    }
    // The block read from the [3] element's tag (a document alone: from where the walk over the
    // [2] elements ended), `count` bytes of it.
    virtual void rasterBlock(int64_t at, const uint8_t* block, int32_t count, bool shortProfile) {
        (void)at, (void)block, (void)count, (void)shortProfile;
    }
    // The anchor in front of the tile index, at `anchorAt` or not found (-1); the walk goes on at
    // `goesOnAt`.
    virtual void anchor(int64_t anchorAt, int64_t goesOnAt) { (void)anchorAt, (void)goesOnAt; }
    // The tile index element at `at`, its first length byte, for `tiles` tiles.
    virtual void tileIndex(int64_t at, uint8_t lengthByte, int64_t tiles) {
        (void)at, (void)lengthByte, (void)tiles;
    }
    // The tile sequence header at `at`, looked for from `searchedFrom` (behind the tile index).
    virtual void tileSequence(int64_t searchedFrom, int64_t at) { (void)searchedFrom, (void)at; }
    // The header of tile `tile` at `headerAt`; its code follows the header and takes `length`
    // bytes.
    virtual void tile(int64_t tile, int64_t headerAt, int32_t headerSize, uint32_t length) {
        (void)tile, (void)headerAt, (void)headerSize, (void)length;
    }
    // The walk ends refusing the document; nothing is told after this.
    virtual void refused(const OdaWalkRefusal& refusal) { (void)refusal; }
};

// Reading helpers shared by the profile scan and the tiled loader: BER length forms, windows
// read from the file, the walk over the [2] elements up to the [3] element, and the anchor
// pattern in front of the tile index.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/result_codes.h"
#include "io/byte_stream.h"

class OdaWalkTrail;

// How many elements the walk passes over at most before the [3] element.
constexpr int32_t odaWalkedElementLimit = 5;
// Element heads are read 8 bytes at a time.
constexpr int32_t odaElementHeadSize = 8;
// The anchor scans look at positions 0 to 183 of a block read from the [3] element's tag.
constexpr int32_t odaRasterBlockSize = 256;
constexpr int32_t odaAnchorScanPositions = 184;
// The content bytes of the fourth [2] element that the profile scan looks at, at most.
constexpr int32_t odaFourthElementScanLimit = 256;

// Reads up to `count` bytes; a short read is no failure here, the caller decides what it needs.
// Returns the number of bytes that came back (0 when the stream fails).
int32_t readWindow(cals::ByteStream& in, uint8_t* buffer, int32_t count);

// The position, or a negative value when the stream fails.
int32_t currentPosition(cals::ByteStream& in);

// Places the file at `position`, counted from the start; -7 when the file service cannot go
// there. Positions are summed in 64 bits: a start near the 32-bit limit plus a length read from
// the file must not wrap.
ResultCode seekToPosition(cals::ByteStream& in, int64_t position);

// Moves the file by `offset` bytes from its position; -7 when the file service cannot go there
// (an offset beyond 32 bits lies beyond the end of any file it serves).
ResultCode skipBytes(cals::ByteStream& in, int64_t offset);

// The content bytes of an element beyond the 8 bytes of its head that were read, for the
// short form and the long forms with 1, 2 and 4 length bytes. Negative for an element shorter
// than its head. Any other length form gives -9.
ResultCode restOfWalkedElement(const uint8_t head[odaElementHeadSize], int64_t* rest);

// The size of an element header whose first length byte is given: 2 for the short and the
// indefinite form, 2 plus the number of length bytes for the long form.
inline int32_t berHeaderSize(uint8_t lengthByte) {
    return lengthByte > 0x80 ? 2 + (lengthByte & 0x7F) : 2;
}

// The bytes of the fourth [2] element that the profile scan looks at.
struct FourthElementBytes {
    uint8_t bytes[odaFourthElementScanLimit];
    int32_t count = 0;
};

// Walks from the file's position over at most five [2] elements; a [3] tag ends the walk with
// the file on that tag. With `fourth` given, the first content bytes of the fourth element
// behind its head are read into it (an element shorter than its head is then refused).
// Results: 1, -7 when the file ends early, -9 for any other tag or an unknown length form; a
// refusal is kept in the trail.
ResultCode walkToRasterElement(cals::ByteStream& in, FourthElementBytes* fourth,
                               OdaWalkTrail& trail);

// Whether the anchor pattern begins at `at` and lies wholly within the `count` bytes.
bool anchorAt(const uint8_t* bytes, int32_t count, int32_t at);

// Where the tile index element begins: behind the anchor at `at`, and behind the two zero
// bytes of an end-of-contents when they follow it.
int32_t tileIndexOffsetAfterAnchor(const uint8_t* bytes, int32_t count, int32_t at);

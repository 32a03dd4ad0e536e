#pragma once

#include <cstdint>

#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// The first 41 bytes of a Group 4 tile file as one record, fields at their file offsets and in
// the file's byte order. The writer composes it; readers parse it into a G4TileHeaderValues.
#pragma pack(push, 1)
struct G4TileHeader {
    uint32_t headerKind;         // 0, little-endian: 128 or 1
    uint16_t height;             // 4
    uint16_t width;              // 6: bytes in the file, pixels after the check
    uint32_t dataOffset;         // 8, big-endian in the file
    uint8_t tileCountByte;       // 12
    uint8_t reserved13;          // 13
    uint32_t secondTableOffset;  // 14
    uint16_t heightClass;        // 18
    uint16_t widthClass;         // 20
    uint32_t reserved22;         // 22, big-endian in the file
    uint8_t secondTableCount;    // 26
    uint8_t reserved27;          // 27
    uint16_t headerFlag;         // 28, big-endian in the file
    uint32_t orientationMark;    // 30
    uint16_t reserved34;         // 34
    uint8_t tableKind;           // 36
    uint8_t reserved37;          // 37
    uint16_t resolution;         // 38
    uint8_t reserved40;          // 40
};
#pragma pack(pop)

static_assert(sizeof(G4TileHeader) == 41, "G4TileHeader is 41 bytes");

// An accepted header as readers use it: every field in host byte order, the width in pixels.
// The widths are kept in 16 bits, as the format defines them.
struct G4TileHeaderValues {
    uint32_t headerKind;
    uint16_t height;
    uint16_t width;  // pixels: the recorded bytes times 8 (and 8 more, see below)
    uint32_t dataOffset;
    uint8_t tileCountByte;
    uint32_t secondTableOffset;
    uint16_t heightClass;
    uint16_t widthClass;  // pixels
    uint32_t reserved22;
    uint8_t secondTableCount;
    uint16_t headerFlag;
    uint32_t orientationMark;
    uint8_t tableKind;
    uint16_t resolution;  // dots per inch; a stored 0 gives the default
};

// Accepts (1) or refuses (-9) the first 41 bytes of a file, leaving them as they are; `values`
// is filled only when they are accepted. The width is the recorded bytes times 8, and 8 more
// for a file whose tables are laid out for one more column of tiles (its saver rounded a width
// of 1 to 7 past a multiple of 512 down to whole bytes).
ResultCode parseG4TileHeader(const uint8_t* bytes, G4TileHeaderValues* values);

// The values of a header that the check refuses only for fields that carry nothing for
// loading (the reserved bytes, the header flag, the table kind, a second table count above 6),
// read as though those fields were right; -9 when the kind, height or width make it no header
// of this format. For checks and repairs: the filter itself refuses such a header.
ResultCode parseG4TileHeaderLeniently(const uint8_t* bytes, G4TileHeaderValues* values);

// Fills the 41 bytes that a writer stores for a width x height image (already known to fit
// the header) at `resolution` dots per inch, with the orientation mark.
void composeG4TileHeader(uint8_t* bytes, int32_t width, int32_t height, int32_t resolution);

// The orientation bit of an accepted header: 0x1 with the orientation mark, else 0x20 (never
// 0x10). The loader hands it to the codec and fltInfo reports the ViewPerspective it stands
// for, so that the description and the loaded bitmap agree.
uint32_t orientationBitOfG4TileHeader(const G4TileHeaderValues& header);

// Composes the header for the request's bitmap and writes it with its 87 zero bytes, with the
// first byte of the header kind held back as 0: until it is written
// by completeG4TileHeader the file is no Group 4 tile file, so that a save that fails or is cut
// short leaves nothing that loads as an image (a table of reserved zeros loads as white tiles).
ResultCode writePendingG4TileHeader(cals::ByteStream& out, const SaveRequest* request,
                                    G4TileHeader* header);
// Writes the held-back byte at offset 0, the last write of a save: 1 or -5.
ResultCode completeG4TileHeader(cals::ByteStream& out, const G4TileHeader* header);

// The Group 4 work of a save, asked for by the format savers between the header and the body
// they write themselves: the host's codec service behind fltSave, the library's own coder, or
// code that a caller gives, behind the public API. Results as the codec service's: 1 or more
// is success.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "io/byte_stream.h"

class SaveCoder {
  public:
    virtual ~SaveCoder() = default;
    // As g4Save: the stream of the whole bitmap, written from the stream's position.
    virtual int32_t saveStream(cals::ByteStream& out, Bitmap* bitmap) = 0;
    // As g4SaveTiles: the tiles written from the stream's position, each behind tileGap free
    // bytes; their lengths, and offsets and flags where those arrays are given, reported.
    virtual int32_t saveTiles(cals::ByteStream& out, Bitmap* bitmap, TileLayout* layout,
                              uint8_t* tileFlags, int32_t tileGap) = 0;
};

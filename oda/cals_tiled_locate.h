// Finding the tiles of an ODA body: behind a CALS text header (Type 2) or as a document alone.
#pragma once

#include <cstdint>
#include <vector>

#include "cals/cals_kind.h"
#include "host/coded_piece.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"
#include "oda/oda_walk_observer.h"

// The tiles that the body of a file of that kind and size holds: 1, -13 for a kind without an
// ODA body, -9 for more tiles than the body can count (told to the observer, when given).
ResultCode countCalsTiles(const StreamDescriptor& descriptor, CalsKind kind, int64_t* tiles,
                          OdaWalkObserver* observer = nullptr);

// Walks from where the header reader left the stream to every tile's code: sets the
// descriptor's dataOffset to the first tile element and fills `pieces`, across then down,
// offsets counted from the file's start. The stream stands behind the last tile's header.
// The observer, when given, is told what the walk passes and where it refuses.
ResultCode locateCalsTiles(cals::ByteStream& in, CalsKind kind, int64_t tiles,
                           StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces,
                           OdaWalkObserver* observer = nullptr);

// The same walk of a Type 2 body in its two steps, for a caller that needs what the [3]
// element says before it knows the tile count: first from byte 2048 to the tile index (or the
// tile sequence header in the short-profile layout), then on to every tile's code.
struct OdaRasterContents {
    bool shortProfile = false;  // the tile sequence follows the SET of the [3] element
};
ResultCode locateOdaRasterContents(cals::ByteStream& in, OdaRasterContents* contents,
                                   OdaWalkObserver* observer);
ResultCode locateOdaTiles(cals::ByteStream& in, const OdaRasterContents& contents, int64_t tiles,
                          StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces,
                          OdaWalkObserver* observer);

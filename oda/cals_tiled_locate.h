// Finding the tiles of an ODA body: behind a CALS text header (Type 2) or as a document alone.
#pragma once

#include <cstdint>
#include <vector>

#include "cals/cals_kind.h"
#include "host/coded_piece.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// The tiles that the body of a file of that kind and size holds: 1, -13 for a kind without an
// ODA body, -9 for more tiles than the body can count.
ResultCode countCalsTiles(const StreamDescriptor& descriptor, CalsKind kind, int64_t* tiles);

// Walks from where the header reader left the stream to every tile's code: sets the
// descriptor's dataOffset to the first tile element and fills `pieces`, across then down,
// offsets counted from the file's start. The stream stands behind the last tile's header.
ResultCode locateCalsTiles(cals::ByteStream& in, CalsKind kind, int64_t tiles,
                           StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces);

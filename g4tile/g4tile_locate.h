// Finding the tiles of a Group 4 tile file from its accepted header and its tile table.
#pragma once

#include <vector>

#include "g4tile/g4tile_header.h"
#include "host/coded_piece.h"
#include "host/records.h"
#include "host/result_codes.h"
#include "io/byte_stream.h"

// Fills the descriptor (size, resolution, orientation bit, where the data area begins) and
// one piece for every tile, across then down, offsets counted from the file's start; a tile
// that no table entry names has no code. The stream stands behind the table.
ResultCode locateG4Tiles(cals::ByteStream& in, const G4TileHeaderValues& header,
                         StreamDescriptor* descriptor, std::vector<CodedPiece>* pieces);

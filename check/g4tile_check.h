// Checks a Group 4 tile file in memory: the header fields against what a writer of the
// format stores, the tile table (numbers, flags, lengths, which slot each entry fills) and
// where each tile lies. The coded tiles themselves are not read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/findings.h"
#include "host/coded_piece.h"

struct G4TileFileCheck {
    bool located = false;  // the loader would hand every tile to the codec
    int32_t width = 0, height = 0, resolution = 0;
    std::vector<CodedPiece> tiles;  // one per slot, in the codec's tile order; length 0: white
};

// `data` must begin with a header that the filter's check accepts, or one that it refuses only
// for fields that carry nothing for loading (each of them is an error).
G4TileFileCheck checkG4TileFile(const uint8_t* data, std::size_t size, Findings& findings);

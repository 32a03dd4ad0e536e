// Checks the ODA document of a CALS Type 2 file in memory where the filter's own reading did
// not reach it (a header it refuses, or reads as Type 1): the loader's walk runs over the body
// as it stands, observed, with the size the header's lenient reading gives, or the size the
// document itself gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/findings.h"
#include "check/oda_walk_findings.h"
#include "host/coded_piece.h"

struct OdaBodyCheck {
    bool located = false;           // the loader's walk finds every tile, within the file
    int32_t width = 0, height = 0;  // the size the tiles were counted for
    std::vector<CodedPiece> tiles;
};

// What an observed walk found, for an image of `width` x `height`; its findings move into
// `findings`.
OdaBodyCheck takeOdaWalk(OdaWalkFindings& walk, int32_t width, int32_t height, Findings& findings);

// A body behind a text header, at `bodyOffset`, of an image of `width` x `height` pixels as the
// header says; with no size (0), the size that the document's raster attributes give, noted.
OdaBodyCheck checkOdaBody(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t width,
                          int32_t height, Findings& findings);

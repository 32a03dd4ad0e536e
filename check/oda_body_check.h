// Checks the ODA document of a CALS Type 2 file in memory: walks it as the tiled loader does,
// step by step, and says where and why the loader would stop; finds every tile element and
// checks the tile index, the tile sequence and what follows against them. The coded tiles
// themselves are not read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/findings.h"
#include "host/coded_piece.h"

struct OdaBodyCheck {
    bool located = false;           // the loader would find every tile element
    int32_t width = 0, height = 0;  // of the document alone, from its raster attributes
    std::vector<CodedPiece> tiles;
};

// A body behind a text header, at `bodyOffset`, of an image of `width` x `height` pixels as
// the header says.
OdaBodyCheck checkOdaBody(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t width,
                          int32_t height, Findings& findings);

// The image size that the raster attributes of a Type 2 body give, for a header without one;
// false when the body gives none.
bool findOdaImageSize(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t* width,
                      int32_t* height);

// A file that holds the ODA document alone (its first byte is 0xA0).
OdaBodyCheck checkOdaDocumentAlone(const uint8_t* data, std::size_t size, Findings& findings);

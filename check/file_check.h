// Checks a whole file in memory, whoever wrote it: identifies it as the filter does, checks
// its header (leniently read, and as the filter reads it) and its body, and decodes every
// coded piece. Repair and salvage build on what it finds.
#pragma once

#include <calsfilter/calsfilter.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cals/cals_header_lenient.h"
#include "check/cals_header_check.h"
#include "check/findings.h"
#include "host/coded_piece.h"

enum class CheckedKind {
    unknown,
    calsType1,  // text header and one Group 4 stream
    calsType2,  // text header and an ODA document
    odaAlone,   // the ODA document alone
    g4TileFile,
};

// One coded piece, the stream of a Type 1 page or one 512 x 512 tile, and how it decoded.
struct CheckedPiece : CodedPiece {
    CheckedPiece() = default;
    explicit CheckedPiece(const CodedPiece& piece) : CodedPiece(piece) {}
    int32_t status = 1;  // of its decode: 1, or a codec result
    int32_t rowsDecoded = 0;
};

struct FileCheck {
    CheckedKind kind = CheckedKind::unknown;
    Findings findings;
    LenientCalsHeader header;  // CALS files with a text header
    StrictCalsReading strict;
    int32_t width = 0, height = 0, resolution = 0;
    bool bodyLocated = false;          // every piece was found
    int64_t bodyAt = 0;                // where the coded data the pieces lie in begins
    std::vector<CheckedPiece> pieces;  // across, then down, for tiled files
    int32_t tilesAcross = 0;
};

struct CheckOptions {
    uint64_t maxPixels = CALS_DEFAULT_MAX_PIXELS;  // larger pages are not decoded
    bool decode = true;
};

FileCheck checkFileData(const uint8_t* data, std::size_t size, const CheckOptions& options);

// Where a Group 4 stream breaks, as every door says it: the row that does not decode, counted
// from 1, and the image's height ("the Group 4 stream breaks in row 5 of 6").
std::string describeStreamBreak(int32_t rowsDecoded, int32_t height);

// The host format code of a kind: 50, 130 or 129; 0 for unknown.
int32_t formatOfKind(CheckedKind kind);

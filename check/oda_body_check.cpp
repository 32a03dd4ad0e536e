/*
 * Runs the loader's walk over an ODA body that may begin at any offset, with an OdaWalkFindings as
 * observer, and hands back the tiles and the size they were counted for. Each stage runs only if
 * the one before succeeded.
 */
#include "check/oda_body_check.h"

#include <string>

#include "cals/cals_kind.h"
#include "check/shifted_reader.h"
#include "host/records.h"
#include "oda/cals_tiled_locate.h"

namespace {

// Where the loader's walk looks for the body: behind a standard header.
constexpr int64_t standardBodyOffset = 2048;

}  // namespace

OdaBodyCheck takeOdaWalk(OdaWalkFindings& walk, int32_t width, int32_t height, Findings& findings) {
    OdaBodyCheck body;
    body.located = walk.located();
    body.width = width;
    body.height = height;
    body.tiles = walk.tiles();
    findings.append(walk.findings());
    return body;
}

OdaBodyCheck checkOdaBody(const uint8_t* data, std::size_t size, int64_t bodyOffset, int32_t width,
                          int32_t height, Findings& findings) {
    // A body at byte 2560 gives the shift 512, so that the walk's position 2048 means byte 2560 of
    // the file. A body nearer the start gives a negative shift.
    const int64_t shift = bodyOffset - standardBodyOffset;
    ShiftedReader in(data, size, shift);
    OdaWalkFindings walk(data, size, shift);
    OdaRasterContents contents;
    ResultCode result = locateOdaRasterContents(in, &contents, &walk);
    // One unusable dimension is enough to take both from the document.
    if (result == resultSuccess && (width <= 0 || height <= 0)) {
        if (!walk.rasterSize(&width, &height)) {
            walk.conclude(resultBadFormat);
            return takeOdaWalk(walk, 0, 0, findings);
        }
        walk.findings().note(
            bodyOffset, "the image size is taken from the ODA document: " + std::to_string(width) +
                            " x " + std::to_string(height) + " pixels");
    }
    if (result == resultSuccess) {
        StreamDescriptor descriptor{};
        descriptor.width = width;
        descriptor.height = height;
        int64_t tiles = 0;
        std::vector<CodedPiece> pieces;
        result = countCalsTiles(descriptor, calsKindTiled, &tiles, &walk);
        if (result == resultSuccess)
            result = locateOdaTiles(in, contents, tiles, &descriptor, &pieces, &walk);
    }
    // This must come before takeOdaWalk: it settles `located` and adds the findings on stated
    // lengths.
    walk.conclude(result);
    return takeOdaWalk(walk, width, height, findings);
}

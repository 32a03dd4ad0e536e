// What a salvage lost of a page, in the page's losses: the one wording for a stream that breaks
// and for tiles that do not decode, whatever file the page came from.
#pragma once

#include <cstdint>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// A stream of rows (Group 4 code, a PDF image's data) that breaks after `rowsKept` rows: the
// rows below are white. A page of every row is marked as salvaged with no description.
void describeStreamLoss(Page& page, int32_t rowsKept);

// Tiles of which those not `tileKept` are white.
void describeTileLoss(Page& page, const std::vector<bool>& tileKept);

}  // namespace cals::exports

// The pieces of coded data that a caller gives for a save: checked against the format and the
// image's size, and, unless the caller trusts them, decoded once before anything is written.
#pragma once

#include <calsfilter/calsfilter.h>

#include <vector>

#include "api/library_coders.h"

namespace cals {

// CALS_OK and `pieces` filled, or why the image cannot be saved as `format` from its pieces.
int givenPieces(const cals_coded_image& image, int32_t format, std::vector<CodedBytes>& pieces);

// CALS_OK, or the codec's result for the first damaged piece in order.
int verifyPieces(const cals_coded_image& image, int32_t format,
                 const std::vector<CodedBytes>& pieces, unsigned threads);

}  // namespace cals

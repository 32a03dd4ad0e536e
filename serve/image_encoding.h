// An answer's pixels as the bytes of a PNG or JPEG file. Black-and-white answers are thresholded
// by the library's rule and go through its own PNG writer as 1-bit pages; gray ones are written
// with libpng, JPEG with libjpeg-turbo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serve/iiif_request.h"
#include "serve/page_view.h"

namespace cals::serve {

// Encodes image in the quality and format asked; false with the reason on failure.
bool encodeImage(const GrayImage& image, Quality quality, OutputFormat format, int32_t dpi,
                 std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace cals::serve

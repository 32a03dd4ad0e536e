// The CALS formats and the Group 4 tile file, through the library's public calls: a file's
// coded pieces located without decoding them, and a page written back in one of the formats.
#pragma once

#include <calsfilter/calsfilter.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// The page of the CALS or tile file in `bytes`, kept as its coded pieces.
int readCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, Page& page);

// Whether `page` reaches the CALS `format` as the code it holds: one stream into Type 1, tiles
// into Type 2 or the tile file.
bool copiesCalsCode(const Page& page, int32_t format);

// Writes `page` as `format` (50, 129, 130): its own code where copiesCalsCode, otherwise coded
// from the page's pixels. `copied` says which.
int writeCalsPage(const Page& page, int32_t format, int threads, std::vector<uint8_t>& file,
                  bool& copied);

// A decoded page as a cals_image that the caller releases with cals_image_free.
int imageOfPage(const Page& page, cals_image& image);

}  // namespace cals::exports

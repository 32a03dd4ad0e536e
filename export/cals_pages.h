// The CALS formats and the Group 4 tile file, through the library's public calls: a file's
// coded pieces located without decoding them, and a page written back in one of the formats.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// The page of the CALS or tile file in `bytes`, kept as its coded pieces.
int readCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, Page& page);

// Writes `page` as `format` (50, 129, 130). A Type 1 output of a stream page copies the
// stream behind the header; everything else is coded from the page's pixels. `copied` says
// which.
int writeCalsPage(const Page& page, int32_t format, int threads, std::vector<uint8_t>& file,
                  bool& copied);

}  // namespace cals::exports

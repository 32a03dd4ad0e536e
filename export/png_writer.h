// Writes a page as a 1-bit grayscale PNG with its resolution in pHYs. The rows are compressed
// in bands on several threads with libdeflate, long runs of blank or repeated rows written as
// copies of the row above, and the bands chained into the one zlib stream PNG holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// `page` must hold pixels. `threads` 0: one per core.
int writePng(const Page& page, int threads, std::vector<uint8_t>& file, std::string& message);

}  // namespace cals::exports

// Reads the pages of a bi-level TIFF. Group 4 data is located through libtiff and, where it
// can be copied (one strip, or 512 x 512 tiles, white coded as white), kept as code; otherwise
// decoded by our codec. Other compressions of 1-bit images are decoded by libtiff.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

bool looksLikeTiff(const uint8_t* data, std::size_t size);

// The number of pages (directories) of the TIFF held in `bytes`.
int countTiffPages(const std::vector<uint8_t>& bytes, int32_t& pages, std::string& message);
// The same for the TIFF at `path`, reading its directories only.
int countTiffPagesInFile(const std::string& path, int32_t& pages, std::string& message);

// Page `index` (from 0) of the TIFF held in `bytes`, which the page keeps alive while its
// pieces point into them. CALS_E_NOT_SUPPORTED for an image of more than 1 bit per pixel. With
// salvage, strips and tiles decoded here (whatever their compression) that break are white
// where they lose rows, and the page's losses say so.
int readTiffPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, int32_t index,
                 uint64_t maxPixels, Page& page, std::string& message, bool salvage = false);

}  // namespace cals::exports

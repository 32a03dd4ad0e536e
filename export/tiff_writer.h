// Writes pages as one Group 4 TIFF, a page per directory: libtiff lays out the tags, strips and
// tiles; the Group 4 data is our own, copied from the page or coded by our codec.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// A stream page becomes one strip, a tiled page 512 x 512 tiles, a decoded page one coded
// strip. Each page should be coded already (codeAsStream or codeAsTiles) for a copy.
//
// A classic TIFF addresses 4 GiB; from bigTiffFrom bytes of Group 4 code on (3 GiB, which leaves
// room for the tags and tables), the file is a BigTIFF.
constexpr uint64_t bigTiffCodeBytes = uint64_t{3} << 30;
int writeTiff(const std::vector<Page>& pages, std::vector<uint8_t>& file, std::string& message,
              uint64_t bigTiffFrom = bigTiffCodeBytes);

}  // namespace cals::exports

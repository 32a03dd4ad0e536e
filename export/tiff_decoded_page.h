// The rows of a bi-level TIFF page that libtiff decodes (every compression but Group 4, which
// our codec reads), strip by strip or tile by tile. Under salvage a piece that breaks keeps the
// rows libtiff decoded before its error, and the rest is left white.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"
#include "export/tiff_fields.h"
#include "export/tiff_losses.h"
#include "export/tiff_memory.h"

namespace cals::exports {

// Decodes the current directory of `tiff`, opened over `file` with `memory`, into the pixels
// of `page` (already allocated, 0 = white as stored). Without salvage the first piece that
// breaks fails the page (CALS_E_BAD_FORMAT, with libtiff's words in `message`); with it, the
// page's white areas and broken pieces are added to `salvage`.
int decodeWithLibtiff(TIFF* tiff, const TiffMemory& memory, const std::vector<uint8_t>& file,
                      const TiffFields& fields, uint64_t maxPixels, Page& page,
                      TiffSalvage& salvage, std::string& message);

}  // namespace cals::exports

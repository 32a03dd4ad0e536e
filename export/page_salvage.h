// What a damaged CALS or Group 4 tile file still holds, as a page: its size, resolutions,
// orientation and records as a load reads them, the rows of a stream before it breaks and the
// tiles that decode, the rest white, and the losses in words.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// A page whose data decodes whole keeps its code and has no losses. Fails only when nothing can
// be read: not one of the formats, or a header that a load refuses.
int salvageCalsPage(const std::shared_ptr<const std::vector<uint8_t>>& bytes, uint64_t maxPixels,
                    int threads, Page& page);

// A page of Group 4 code from any file (a TIFF's strip or tiles, a PDF's image): it keeps its
// code when that decodes whole; otherwise the rows or tiles that decode, the rest white, with
// the losses. Pixels are kept as they are.
int salvageCodedPage(Page& page, int threads);

}  // namespace cals::exports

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

}  // namespace cals::exports

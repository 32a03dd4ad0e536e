// What a write cannot carry of a page into a format, in words: an orientation or a second
// resolution the format does not record, a resolution rounded to a CALS density or none at all,
// a width rounded to whole bytes, records the format does not hold. Every door shows these
// notes, so every door says the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/page.h"

namespace cals::exports {

// The notes of writing `page` as `format` (a cals_export_format or 50, 129, 130), the page as
// it stands before the write shapes it; `upright`: the write turns it upright.
std::vector<PageNote> notesOfWriting(const Page& page, int32_t format, bool upright);

}  // namespace cals::exports

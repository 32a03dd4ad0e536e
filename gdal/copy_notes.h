// What a copy could not carry into the file it wrote, said as GDAL warnings, and why a
// refused copy was refused: the written file is compared with what was asked of it.
#pragma once

#include <string>

#include "calsfilter/calsfilter.h"

namespace cals_gdal {

// `asked`: the image given to the save (its format in `asked.format`); `written`: the file's
// own description.
void warnAboutWhatChanged(const char* path, const cals_info& asked, const cals_info& written);

// A sentence (capitalised, without a full stop) for a CALS_E_NOT_SUPPORTED refusal of `asked`.
std::string whyNotSupported(const cals_info& asked);

}  // namespace cals_gdal

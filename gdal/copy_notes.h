// What a copy could not carry into the file it wrote, said as GDAL warnings: the written file
// is compared with what was asked of it.
#pragma once

#include <string>

#include "calsfilter/calsfilter.h"

namespace cals_gdal {

// `asked`: the image given to the save (its format in `asked.format`); `written`: the file's
// own description.
void warnAboutWhatChanged(const char* path, const cals_info& asked, const cals_info& written);

}  // namespace cals_gdal

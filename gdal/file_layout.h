// Locating the coded pieces of a file that GDAL names, on disk or behind one of its virtual
// file systems.
#pragma once

#include <cpl_vsi.h>

#include "calsfilter/calsfilter.h"

namespace cals_gdal {

// Fills `layout` for the file at `path`, open as `file`. A file on disk is walked in place, a
// /vsimem/ file in its memory; any other virtual file is read whole once, and only its layout
// is kept. Returns a cals_result.
int locateLayout(const char* path, VSILFILE* file, cals_layout* layout);

}  // namespace cals_gdal
